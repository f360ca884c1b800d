#pragma once
// The social SDK over HTTP: the graph interface at a configured host (the setting
// social.graphHost), reached through the engine's web client, so every request is as bounded as
// any web request (timeouts, an 8 MiB body cap, http and https only).
//
// Login: this build has no browser sign-in, so the access token comes from the host (the app reads
// it from the environment variable ZV_SOCIAL_TOKEN; never from a file, never stored). A login
// checks the token with GET /me?fields=id (and, with an application id set, that GET /app?fields=id
// names this game's application) and keeps it, with the user id, for the run only.
//
// The token goes to the graph host only, as the header "Authorization: Bearer …"; it never appears
// in an address, so it is neither logged nor part of an error text (a graph answer that echoes it
// has it replaced by "[token]"). Picture addresses a graph answer gives (a picture server
// elsewhere) are fetched without it.
//
// Requests: graph requests are GET or POST of the path under the host; an answer must be a JSON
// object (its fields become the result dictionary), and a graph "error" object becomes the error
// text. Shares post "link" and "message" to /me/feed. Invitations with preset recipients post
// "to" and "message" to /me/apprequests; without, the friends come from /me/friends and the player
// ticks them in the game's invite dialog (setDialogs); with no dialogs such an invitation fails.
//
// Dependencies: platform/web's interface, nlohmann_json (in the .cpp). Thread safety: main thread
// only.

#include <functional>
#include <string>

#include "platform/engine/MainThreadQueue.h"
#include "platform/social/SocialDialogs.h"
#include "platform/social/SocialSdk.h"

namespace platform {

class WebClient;
struct WebRequestDef;
struct WebResponse;

struct HttpSocialSettings {
    std::string graphHost; // "https://graph.example" (no trailing slash needed)
    // Where a login's access token comes from; empty text: no token, the login fails.
    std::function<std::string()> accessToken;
    // The game's application id on the network (the setting social.appId). When set, a login also
    // asks GET /app?fields=id which application the token was issued to, and refuses a token of
    // another one; empty: not checked.
    std::string appId;
};

class HttpSocialSdk final : public SocialSdk {
  public:
    HttpSocialSdk(Engine& engine, WebClient& web, HttpSocialSettings settings);
    ~HttpSocialSdk() override;

    void setDialogs(SocialDialogs* dialogs) { m_dialogs = dialogs; }

    [[nodiscard]] PendingCall initialise(InitCallback done) override;
    bool isInitialised() const override { return m_initialised; }
    void activateApp() override {}

    [[nodiscard]] PendingCall logIn(std::vector<std::string> readPermissions, LoginCallback done) override;
    bool isLoggedIn() const override { return !m_token.empty() && !m_userId.empty(); }
    std::string accessToken() const override { return m_token; }
    std::string userId() const override { return m_userId; }
    void logOut() override;

    [[nodiscard]] PendingCall graphRequest(std::string path, std::string method,
                                           ResultCallback done) override;
    [[nodiscard]] PendingCall shareLink(SocialShareDef share, ResultCallback done) override;
    [[nodiscard]] PendingCall appRequest(SocialAppRequestDef request, ResultCallback done) override;
    [[nodiscard]] PendingCall fetchPicture(std::string address, PictureCallback done) override;
    std::string graphAddress(std::string_view path) const override;

    std::string_view backendName() const override { return "http"; }

    static constexpr std::string_view noTokenText =
        "no access token for the social network (ZV_SOCIAL_TOKEN is not set)";

    // An answer's text as a SocialResult: a JSON object's fields, or a graph error. `token` is
    // replaced wherever it appears.
    static SocialResult parseGraphAnswer(const WebResponse& response, const std::string& token);

  private:
    using WebDone = std::function<void(const WebResponse&)>;
    // Sends a request to the graph host with the token; `done` runs unless `state` was cancelled.
    PendingCall send(WebRequestDef def, bool withToken, std::shared_ptr<PendingCall::State> state,
                     WebDone done);
    PendingCall graph(std::string path, std::string method, std::string body, std::string token,
                      ResultCallback done);
    std::string scrub(std::string text) const;

    WebClient& m_web;
    HttpSocialSettings m_settings;
    SocialDialogs* m_dialogs = nullptr;
    MainThreadQueue m_queue;
    bool m_initialised = false;
    std::string m_token, m_userId;
    // For a cancel that comes after this client is gone (a requester's handle may outlive it).
    std::shared_ptr<HttpSocialSdk*> m_self = std::make_shared<HttpSocialSdk*>(this);
};

// "a=1&b=2" with every value percent-encoded.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

} // namespace platform
