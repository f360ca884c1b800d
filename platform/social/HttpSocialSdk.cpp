/*
 * Carries out login, graph requests, sharing, invitations and picture downloads as HTTP requests
 * to a graph host. Public calls build a request and pass it to send(), which ties the web answer
 * to a PendingCall state; graph answers then go through parseGraphAnswer(), which turns them into
 * results with the token masked. Failures known before anything is sent are posted to m_queue
 * instead of being reported from inside the call. The step queued by initialise() must have run
 * before logIn() can succeed, and a successful login stores the m_token and m_userId that later
 * calls work with.
 */
#include "platform/social/HttpSocialSdk.h"

#include <nlohmann/json.hpp>

#include "platform/web/WebClient.h"

namespace platform {

using json = nlohmann::json;

namespace {

// The web call behind a requester's PendingCall; cancelling the one cancels the other.
struct Chain {
    // Multi-step operations overwrite this as they advance, so a cancel function holding the Chain
    // reaches the step now in flight, not the first one.
    PendingCall inner;
};

std::string replaceAll(std::string text, const std::string& what, std::string_view with) {
    // An empty search text matches at every position and the loop would never end. scrub() depends
    // on this while nobody is logged in and m_token is empty.
    if (what.empty())
        return text;
    // The search resumes after the inserted text, so a replacement containing the search text is
    // not replaced again: "token" in "a token b" becomes "[token]" at 2, and the next search
    // starts at 9.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Decides whether graphAddress() puts the graph host in front, whether fetchPicture() withholds
// the token, and whether initialise() accepts the configured host.
bool isAbsolute(std::string_view address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

} // namespace

// Only values are percent-encoded; names are written as they are, so they must already be plain.
// {"message", "a b&c"} becomes message=a%20b%26c, with a space as %20 rather than a plus sign.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        out += name;
        out += '=';
        // The unsigned type matters: a negative char is invalid for isalnum() and would give a
        // negative index into hex. Byte 0xC3 gives 12 and 3, written as %C3.
        for (unsigned char c : value) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out;
}

HttpSocialSdk::HttpSocialSdk(Engine& engine, WebClient& web, HttpSocialSettings settings)
    : m_web(web), m_settings(std::move(settings)), m_queue(engine) {
    while (m_settings.graphHost.ends_with('/'))
        m_settings.graphHost.pop_back();
}

HttpSocialSdk::~HttpSocialSdk() {
    // Reset before anything else, so a cancel arriving from here on finds the weak pointer made in
    // appRequest() expired and does not reach into this object.
    m_self.reset();
    // An open friend picker would answer into this client.
    if (m_dialogs)
        m_dialogs->close();
}

std::string HttpSocialSdk::graphAddress(std::string_view path) const {
    if (isAbsolute(path))
        return std::string(path);
    return m_settings.graphHost + std::string(path);
}

std::string HttpSocialSdk::scrub(std::string text) const {
    return replaceAll(std::move(text), m_token, "[token]");
}

// Success needs a good status, a JSON object and no "error" member. The token is a parameter
// because logIn() parses answers before m_token is set, and because m_token may have changed by
// the time an answer arrives.
SocialResult HttpSocialSdk::parseGraphAnswer(const WebResponse& response, const std::string& token) {
    SocialResult result;
    // With exceptions turned off, a malformed body yields a discarded value instead of throwing.
    // That value is not an object, so an HTML error page simply adds nothing to the status error.
    json answer = json::parse(response.body, nullptr, false);
    if (!response.ok()) {
        result.error = response.error;
        // The graph says why in its error object; that is more use than the status line.
        if (answer.is_object() && answer.contains("error") && answer["error"].is_object() &&
            answer["error"].contains("message") && answer["error"]["message"].is_string())
            result.error += ": " + answer["error"]["message"].get<std::string>();
    } else if (answer.is_discarded()) {
        result.error = "the graph answer is not JSON";
    } else if (!answer.is_object()) {
        result.error = "the graph answer is not a JSON object";
    } else if (answer.contains("error")) {
        // An error member fails the call even under a success status. Without a message string its
        // JSON text is shown instead.
        const json& error = answer["error"];
        result.error =
            "graph error: " + (error.is_object() && error.contains("message") && error["message"].is_string()
                                   ? error["message"].get<std::string>()
                                   : error.dump());
    } else {
        result.rawResult = response.body;
        result.hasResultDictionary = true;
        // Strings are stored bare and everything else as JSON text: {"id":"7","data":[1]} gives 7
        // and [1]. appRequest() relies on this when it parses "data" again.
        for (const auto& [key, value] : answer.items())
            result.resultDictionary[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
    // Masking comes last so that it covers the text from every branch above, including messages in
    // which the graph quotes the token.
    result.error = replaceAll(std::move(result.error), token, "[token]");
    result.rawResult = replaceAll(std::move(result.rawResult), token, "[token]");
    for (auto& [key, value] : result.resultDictionary)
        value = replaceAll(std::move(value), token, "[token]");
    return result;
}

// The returned call is the web request itself, which callers put into a Chain; `state` is what
// decides whether `done` runs. Multi-step callers pass a fresh state for each step, single-step
// ones pass the requester's.
PendingCall HttpSocialSdk::send(WebRequestDef def, bool withToken, std::shared_ptr<PendingCall::State> state,
                                WebDone done) {
    if (withToken && !m_token.empty())
        def.headers.push_back("Authorization: Bearer " + m_token);
    return m_web.send(std::move(def), [state, done = std::move(done)](const WebResponse& response) {
        if (state->complete())
            done(response);
    });
}

PendingCall HttpSocialSdk::initialise(InitCallback done) {
    auto [call, state] = PendingCall::make();
    bool usable = isAbsolute(m_settings.graphHost);
    // The host is judged at once, but m_initialised changes only when this step runs, so a logIn()
    // made earlier is refused. The assignment precedes the completion check and therefore happens
    // even if the callback is dropped. The callback carries no result: an unusable host shows up
    // at logIn().
    m_queue.post([this, state = state, usable, done = std::move(done)] {
        m_initialised = usable;
        if (state->complete() && done)
            done();
    });
    return std::move(call);
}

// Asks /me for the user id and then, if an appId is configured, /app for the token's owner. The
// session is stored only when the last step succeeds, so a failed login leaves an earlier one in
// place.
PendingCall HttpSocialSdk::logIn(std::vector<std::string> readPermissions, LoginCallback done) {
    auto chain = std::make_shared<Chain>();
    auto [call, state] = PendingCall::make([chain] { chain->inner.cancel(); });
    std::string token = m_settings.accessToken ? m_settings.accessToken() : std::string();
    if (token.empty() || !m_initialised) {
        std::string error =
            token.empty() ? std::string(noTokenText) : "the social network is not initialised";
        m_queue.post([state = state, error, done = std::move(done)] {
            SocialLoginResult result;
            result.error = error;
            if (state->complete() && done)
                done(result);
        });
        return std::move(call);
    }
    WebRequestDef def;
    def.url = graphAddress("/me?fields=id");
    // Set by hand, with send() told not to add a token, because m_token still holds the previous
    // login's token or nothing.
    def.headers.push_back("Authorization: Bearer " + token);
    // Each step has its own state; the requester's call completes once, with the last step.
    chain->inner = send(
        std::move(def), false, std::make_shared<PendingCall::State>(),
        [this, chain, state = state, token, readPermissions,
         done = std::move(done)](const WebResponse& response) {
            SocialResult answer = parseGraphAnswer(response, token);
            SocialLoginResult result;
            static_cast<SocialResult&>(result) = answer;
            auto id = answer.resultDictionary.find("id");
            // The error set here also keeps the next line from reading `id` when the lookup found
            // nothing.
            if (answer.ok() && (id == answer.resultDictionary.end() || id->second.empty()))
                result.error = "the graph gave no user id";
            std::string userId = result.ok() ? id->second : std::string();
            // The one place where a login takes effect. Completion is checked first, so a call
            // that can no longer complete changes neither the session nor the caller.
            auto finish = [this, state, token, readPermissions, done](SocialLoginResult result,
                                                                      std::string userId) {
                if (!state->complete())
                    return;
                if (result.ok()) {
                    m_token = token;
                    m_userId = std::move(userId);
                    result.accessToken = token;
                    result.userId = m_userId;
                    // These are the permissions that were asked for, repeated back; the graph is
                    // not queried for them.
                    result.grantedPermissions = readPermissions;
                }
                if (done)
                    done(result);
            };
            // Without a configured appId the ownership check is skipped and the /me answer alone
            // decides.
            if (!result.ok() || m_settings.appId.empty())
                return finish(std::move(result), std::move(userId));
            // The token must be this game's: a token of another application is refused.
            WebRequestDef app;
            app.url = graphAddress("/app?fields=id");
            app.headers.push_back("Authorization: Bearer " + token);
            // Replaces the finished /me request in the chain, so cancelling the login now stops
            // this one.
            chain->inner = send(
                std::move(app), false, std::make_shared<PendingCall::State>(),
                [this, token, result, userId, finish](const WebResponse& appResponse) mutable {
                    SocialResult owner = parseGraphAnswer(appResponse, token);
                    auto appId = owner.resultDictionary.find("id");
                    // A missing id becomes an empty name, which cannot equal the appId, known to
                    // be non-empty here, so the login is refused.
                    std::string named = appId == owner.resultDictionary.end() ? std::string() : appId->second;
                    if (!owner.ok())
                        result.error = "the application of the access token is unknown: " + owner.error;
                    else if (named != m_settings.appId)
                        result.error = "the access token belongs to application \"" + named +
                                       "\", not to this game's \"" + m_settings.appId + "\" (social.appId)";
                    finish(std::move(result), std::move(userId));
                });
        });
    return std::move(call);
}

// Forgets the session locally; no request is sent, and calls already under way are not cancelled.
void HttpSocialSdk::logOut() {
    m_token.clear();
    m_userId.clear();
}

// The callers here pass m_token, the same token send() puts into the header. The copy is kept to
// mask the answer, which still works if the player logs out before it arrives.
PendingCall HttpSocialSdk::graph(std::string path, std::string method, std::string body, std::string token,
                                 ResultCallback done) {
    auto chain = std::make_shared<Chain>();
    auto [call, state] = PendingCall::make([chain] { chain->inner.cancel(); });
    if (token.empty()) {
        m_queue.post([state = state, done = std::move(done)] {
            SocialResult result;
            result.error = "not logged in to the social network";
            if (state->complete() && done)
                done(result);
        });
        return std::move(call);
    }
    WebRequestDef def;
    def.url = graphAddress(path);
    // Only the exact text "POST" selects a POST; every other value becomes a GET.
    def.method = method == "POST" ? "POST" : "GET";
    def.body = std::move(body);
    // A single step, so the requester's own state goes to send(), which does the completion check;
    // the callback only has to test `done`.
    chain->inner =
        send(std::move(def), true, state, [token, done = std::move(done)](const WebResponse& response) {
            if (done)
                done(parseGraphAnswer(response, token));
        });
    return std::move(call);
}

// The body is always empty, so parameters have to travel in the path's query.
PendingCall HttpSocialSdk::graphRequest(std::string path, std::string method, ResultCallback done) {
    return graph(std::move(path), std::move(method), {}, m_token, std::move(done));
}

PendingCall HttpSocialSdk::shareLink(SocialShareDef share, ResultCallback done) {
    // Title "Win" and description "Round 3" give two lines; formEncode() sends the break between
    // them as %0A.
    std::string message = share.title.empty() ? share.description : share.title + "\n" + share.description;
    std::vector<std::pair<std::string, std::string>> fields = {{"link", share.contentUrl},
                                                               {"message", message}};
    if (!share.photoUrl.empty())
        fields.emplace_back("picture", share.photoUrl);
    return graph("/me/feed", "POST", formEncode(fields), m_token, std::move(done));
}

// With recipients given, posts at once. Otherwise it fetches the friend list, shows the picker and
// posts to the chosen ids, all under one PendingCall.
PendingCall HttpSocialSdk::appRequest(SocialAppRequestDef request, ResultCallback done) {
    auto post = [this](const SocialAppRequestDef& r, std::vector<std::string> to, ResultCallback finish) {
        std::string list;
        // Ids "1" and "2" are joined as "1,2"; formEncode() later turns the comma into %2C.
        for (const auto& id : to)
            list += (list.empty() ? "" : ",") + id;
        std::vector<std::pair<std::string, std::string>> fields = {
            {"to", list}, {"message", r.message}, {"data", r.data}, {"title", r.title}};
        return graph("/me/apprequests", "POST", formEncode(fields), m_token,
                     [to, finish = std::move(finish)](const SocialResult& answer) {
                         SocialResult result = answer;
                         if (result.ok()) {
                             // The recipients as the dialog of a real SDK reports them.
                             result.resultDictionary["to"] = json(to).dump();
                         }
                         if (finish)
                             finish(result);
                     });
    };
    if (!request.recipients.empty()) {
        auto to = request.recipients;
        // A limit of 0 or less means no limit. With five recipients and a limit of 3, the first
        // three are kept and the others dropped without an error.
        if (request.maxRecipients > 0 && static_cast<int>(to.size()) > request.maxRecipients)
            to.resize(request.maxRecipients);
        return post(request, std::move(to), std::move(done));
    }
    auto chain = std::make_shared<Chain>();
    // The caller may cancel after this client is gone, so the dialogs are reached only through the
    // weak pointer. The current request is cancelled and the picker closed, whichever step is
    // active.
    auto [call, state] = PendingCall::make([self = std::weak_ptr<HttpSocialSdk*>(m_self), chain] {
        chain->inner.cancel();
        if (auto alive = self.lock())
            if ((*alive)->m_dialogs)
                (*alive)->m_dialogs->close();
    });
    // `done` is copied, not moved, because the picker's callbacks below need it too.
    auto fail = [state = state, done](std::string error) {
        SocialResult result;
        result.error = std::move(error);
        if (state->complete() && done)
            done(result);
    };
    if (!m_dialogs) {
        m_queue.post([fail] { fail("no friend picker for invitations over HTTP"); });
        return std::move(call);
    }
    // graph() makes a state of its own for the friend list, so this step's answer does not
    // complete the requester's call.
    chain->inner =
        graph("/me/friends?fields=id,name", "GET", {}, m_token,
              [this, chain, state = state, request, post, fail, done](const SocialResult& answer) {
                  if (!answer.ok())
                      return fail(answer.error);
                  std::vector<SocialFriend> friends;
                  // parseGraphAnswer() stored the list as JSON text, so it is parsed a second
                  // time. Text that is not a JSON array leaves `friends` empty, and the picker
                  // still opens.
                  json list = json::parse(
                      answer.resultDictionary.count("data") ? answer.resultDictionary.at("data") : "",
                      nullptr, false);
                  // Entries without a string id are skipped, since an invitation needs one; a
                  // friend without a name is shown by id.
                  if (list.is_array())
                      for (const auto& f : list)
                          if (f.is_object() && f.contains("id") && f["id"].is_string())
                              friends.push_back(
                                  {f["id"].get<std::string>(), f.value("name", f["id"].get<std::string>())});
                  m_dialogs->showInvite(
                      request.message, friends, request.maxRecipients, "",
                      [chain, state, request, post, done](bool sent, std::vector<std::string> ids) {
                          // Confirming with nobody chosen counts as cancelling: the result is
                          // marked cancelled and carries no error text.
                          if (!sent || ids.empty()) {
                              SocialResult result;
                              result.cancelled = true;
                              if (state->complete() && done)
                                  done(result);
                              return;
                          }
                          // The post takes the friend request's place in the chain, so a cancel
                          // made after the picker has answered still reaches it.
                          chain->inner = post(request, std::move(ids), [state, done](const SocialResult& r) {
                              if (state->complete() && done)
                                  done(r);
                          });
                      });
              });
    return std::move(call);
}

PendingCall HttpSocialSdk::fetchPicture(std::string address, PictureCallback done) {
    auto chain = std::make_shared<Chain>();
    auto [call, state] = PendingCall::make([chain] { chain->inner.cancel(); });
    WebRequestDef def;
    def.url = graphAddress(address);
    // Only the graph host gets the token; an address from an answer may be anyone's.
    bool withToken = !isAbsolute(address);
    // Copied before `def` is moved away below. The picture reports this full address, even if the
    // caller passed only a path.
    std::string shown = def.url;
    chain->inner = send(std::move(def), withToken, state,
                        [this, shown, done = std::move(done)](const WebResponse& response) {
                            // The body is raw image data and skips parseGraphAnswer(), so the
                            // error is masked here through scrub(). On failure `bytes` is left
                            // unset.
                            SocialPicture picture;
                            picture.address = shown;
                            if (response.ok())
                                picture.bytes = response.body;
                            else
                                picture.error = scrub(response.error);
                            if (done)
                                done(picture);
                        });
    return std::move(call);
}

} // namespace platform
