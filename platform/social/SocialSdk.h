#pragma once
// The social-network SDK as the game sees it: initialise, log in with read permissions, graph
// requests, link shares, app requests to friends, log out, and the session's access token and user
// id. Every completion runs once on the main thread, in the engine's completion step, unless the
// requester's PendingCall was cancelled first (keep it as a member: a requester destroyed before
// the answer is never called).
//
// Thread safety: main thread only.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/PendingCall.h"

namespace platform {

// What every dialog and request answers.
struct SocialResult {
    bool cancelled = false; // the player closed the dialog
    std::string error;      // empty unless it failed
    std::string rawResult;  // the answer's text (JSON for graph requests)
    // The answer's top-level fields, each as text (strings unquoted, anything else as JSON text);
    // hasResultDictionary is false when the answer carried none.
    bool hasResultDictionary = false;
    std::map<std::string, std::string> resultDictionary;

    bool ok() const { return !cancelled && error.empty(); }
};

struct SocialLoginResult : SocialResult {
    std::string accessToken; // empty unless logged in
    std::string userId;
    std::vector<std::string> grantedPermissions;
};

struct SocialShareDef {
    std::string contentUrl; // the link shared
    std::string title;
    std::string description;
    std::string photoUrl; // may be empty
};

// A downloaded picture: the bytes as they came (not yet decoded), or the error.
struct SocialPicture {
    std::string error;   // empty unless it failed
    std::string address; // what was fetched (for the log; never carries the access token)
    std::string bytes;

    bool ok() const { return error.empty(); }
};

struct SocialAppRequestDef {
    std::string message;
    std::vector<std::string> recipients; // empty: the player picks friends in the dialog
    std::vector<std::string> filters;
    std::vector<std::string> excludeIds;
    int maxRecipients = 50; // 0: no limit
    std::string data;
    std::string title;
};

class SocialSdk {
  public:
    using InitCallback = std::function<void()>;
    using LoginCallback = std::function<void(const SocialLoginResult&)>;
    using ResultCallback = std::function<void(const SocialResult&)>;
    using PictureCallback = std::function<void(const SocialPicture&)>;

    virtual ~SocialSdk() = default;

    // Starts the SDK; `done` runs when it is ready or has failed (isInitialised() tells which).
    [[nodiscard]] virtual PendingCall initialise(InitCallback done) = 0;
    virtual bool isInitialised() const = 0;
    // Tells the network the app came to the foreground (its analytics); no answer.
    virtual void activateApp() = 0;

    [[nodiscard]] virtual PendingCall logIn(std::vector<std::string> readPermissions, LoginCallback done) = 0;
    virtual bool isLoggedIn() const = 0;
    virtual std::string accessToken() const = 0; // empty when logged out
    virtual std::string userId() const = 0;      // empty when logged out
    virtual void logOut() = 0;

    // `path` is relative to the graph host ("/me?fields=id,first_name,email"); method "GET" or "POST".
    [[nodiscard]] virtual PendingCall graphRequest(std::string path, std::string method,
                                                   ResultCallback done) = 0;
    [[nodiscard]] virtual PendingCall shareLink(SocialShareDef share, ResultCallback done) = 0;
    // On success the result dictionary holds "to" (the recipients' ids, as a JSON list) and "request".
    [[nodiscard]] virtual PendingCall appRequest(SocialAppRequestDef request, ResultCallback done) = 0;

    // A profile picture: `address` is a graph path ("/42/picture?width=256&height=256") or an
    // absolute address a graph answer gave ("data" → "url"). The bytes are as bounded as any web
    // answer (8 MiB); decoding is the caller's.
    [[nodiscard]] virtual PendingCall fetchPicture(std::string address, PictureCallback done) = 0;
    // The full address of a graph path, for log lines (without the access token).
    virtual std::string graphAddress(std::string_view path) const = 0;

    virtual std::string_view backendName() const = 0;
};

} // namespace platform
