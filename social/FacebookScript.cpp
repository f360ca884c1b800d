#include "social/FacebookScript.h"

#include <optional>

#include "core/GameEvents.h"
#include "core/Instance.h"
#include "core/LevelLoader.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "platform/codec/Base64.h"
#include "platform/codec/ImageCodec.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/Prefs.h"
#include "platform/social/SocialSdk.h"
#include "social/ChangePlayerName.h"
#include "social/Profile.h"
#include "social/SocialConnection.h"

namespace zarvello {

FacebookScript* FacebookScript::instance = nullptr;
// Static, so it is shared by all account objects and outlives them: a later account does not query
// again unless something sets it back to false.
bool FacebookScript::isDataRequested = false;

namespace {

// Used by both the quiet and the interactive login, so the two ask for the same permissions.
const std::vector<std::string> readPermissions = {"public_profile", "email"};
constexpr const char* profileQuery = "/me?fields=id,first_name,email";

// May be null, so the code here that touches the picture cache or the connect record tests it
// first.
platform::Prefs* store() {
    return PlayerInfo::prefs();
}

// The text of "url" in a JSON object's text ({"height":256,"url":"https://…",…}); empty when it
// has none. The graph's picture answer is small and flat, so a full parser is not needed here.
std::string urlField(const std::string& object) {
    // Adding 5 to key steps over the five characters of "url", quotes included. A colon and an
    // opening quote must follow, with blanks allowed before each. From {"url": "a\/b"} the loop
    // drops the backslash and gives a/b.
    auto key = object.find("\"url\"");
    if (key == std::string::npos)
        return {};
    auto at = object.find_first_not_of(" \t\r\n", key + 5);
    if (at == std::string::npos || object[at] != ':')
        return {};
    at = object.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos || object[at] != '"')
        return {};
    std::string url;
    for (++at; at < object.size() && object[at] != '"'; ++at) {
        if (object[at] == '\\' && at + 1 < object.size()) {
            char next = object[++at];
            if (next == 'u')
                return {}; // escaped characters have no place in an address we fetch
            url += next;
        } else {
            url += object[at];
        }
    }
    // The loop also ends when the text runs out. Without a closing quote the address may be cut
    // short, so it counts as none.
    return at < object.size() ? url : std::string();
}

} // namespace

std::string FacebookScript::guestName(int number) {
    return "Guest_" + std::to_string(number);
}

std::string FacebookScript::shareBonusDescription() {
    return "Download " + ProductInfo::gameName + " play with your friends & enjoy.";
}

std::string FacebookScript::localWinnerDescription(int coins) {
    return "Just won a game of " + std::to_string(coins) +
           " coins and it was awesome. Give it a try ... You would definitely love it !!!";
}

std::string FacebookScript::inviteMessage() {
    return "Hi, Play " + ProductInfo::gameName + ", is a very exciting game!";
}

platform::SocialSdk* FacebookScript::sdk() const {
    return engine().services().social;
}

const platform::ImageCodec* FacebookScript::codec() const {
    return engine().services().codec;
}

platform::SpritePtr FacebookScript::spriteOf(const Texture& texture, std::string name) {
    if (!texture)
        return nullptr;
    // A photo shows in round frames: the corners of the square picture would stick out of them.
    return platform::roundCut(
        platform::Sprite::make(std::move(name), texture->width, texture->height, texture->pixels));
}

// ---- what the account publishes --------------------------------------------------------------
// The free rewards pay on these (the amounts, sounds and animations are theirs); until they exist
// nothing pays. Each also leaves a log line.

void FacebookScript::publishConnected() {
    platform::debugLog("Social: connected");
    engine().events().publish(SocialConnected{});
}

void FacebookScript::publishShared(bool isBonusShare) {
    platform::debugLog(isBonusShare ? "Social: shared (the bonus share)" : "Social: shared");
    engine().events().publish(SocialShared{isBonusShare});
}

void FacebookScript::publishInvited() {
    platform::debugLog("Social: invited");
    engine().events().publish(SocialInvited{});
}

void FacebookScript::requestProfileRedraw() {
    // The profile boxes redraw on their next frame (the first box that sees the flag serves it).
    Profile::isFBConnected = true;
}

void FacebookScript::payConnectBonus() {
    // Every connect marks the account connected and is published, a new login after a log out
    // too: the settings panel turns to "Connected" and the free rewards hide their connect buttons
    // and announce it. They pay the coins only the first time ever ("RewardReceived" is theirs).
    social::setConnected(true);
    if (store())
        store()->save();
    publishConnected();
}

// ---- start-up --------------------------------------------------------------------------------

void FacebookScript::onCreate() {
    engine().app().keepScreenAwake = true;
    if (!instance) {
        core::publishInstance(instance, this);
        engine().scenes().dontDestroyOnLoad(gameObject());
    } else if (instance != this) {
        // A second splash (the scene loaded again) must not make a second account: its whole
        // object goes; the rest of the creation step still runs, as the first one did.
        platform::GameObject* top = &gameObject();
        // The climb stops one below the topmost object, so the whole branch goes but the scene's
        // root stays. An account placed directly under the root is itself the object destroyed.
        while (top->parent() && top->parent()->parent())
            top = top->parent();
        top->destroy();
    }
    PlayerInfo::Init();
    // This placeholder marks a player without a name of their own. The guest name, such as
    // Guest_42, is saved at once so that it is not drawn anew.
    if (PlayerInfo::player_Name == "Player (You)") {
        PlayerInfo::player_Name = guestName(engine().random().range(1, 10000));
        PlayerInfo::SaveValues();
    }
}

void FacebookScript::onStart() {
    // The loader is searched for in the current scene, as the splash is the only scene with one.
    if (auto* scene = engine().scenes().active()) {
        auto loaders = scene->root().getComponentsInChildren<LevelLoader>();
        if (!loaders.empty())
            loaders.front()->LoadLevel(1);
        else
            platform::debugLog("error: no LevelLoader in " + scene->name() + "; the menu cannot be loaded");
    }
    if (auto* social = sdk()) {
        if (social->isInitialised()) {
            social->activateApp();
            // Only a player who connected before is logged back in: a guest never meets a login
            // at start-up (the splash loaded again finds the SDK already initialised).
            if (social::isConnected())
                FacebookLogin();
        } else {
            // A login has to wait until the SDK is ready, so on this path InitCallback starts it.
            m_init = social->initialise([this] { InitCallback(); });
            platform::debugLog("FB is Initialized");
        }
    }
    // The cached picture is available without waiting for the network. When it can be read it also
    // fills localPlayerTexture, which makes lateUpdate skip its profile query.
    if (social::isConnected()) {
        ReadTextureFromPlayerPrefs();
        m_cacheReadAtStart = true;
    }
}

void FacebookScript::InitCallback() {
    if (!social::isConnected())
        return;
    // The start step has read the cache already (nothing but this account writes it, and a new
    // picture replaces the one in memory as it is written): a second read would decode the same
    // bytes again before the first frame.
    if (!m_cacheReadAtStart)
        ReadTextureFromPlayerPrefs();
    // Being called back does not by itself mean success, so the SDK's own state decides.
    if (sdk() && sdk()->isInitialised())
        FacebookLogin();
    else
        platform::debugLog("Failed to Initialize the Facebook SDK");
}

// The quiet login of a player who connected before. Unlike FBLogin it changes neither the name nor
// the connected state and pays no bonus; AuthCallback only logs how it ended.
void FacebookScript::FacebookLogin() {
    auto* social = sdk();
    if (!social)
        return;
    if (social->isLoggedIn()) {
        platform::debugLog("Already Logged In");
        return;
    }
    m_silentLogin.cancel(); // a call replaced ends first, its dialog with it
    m_silentLogin = social->logIn(
        readPermissions, [this](const platform::SocialLoginResult& result) { AuthCallback(result); });
}

void FacebookScript::AuthCallback(const platform::SocialLoginResult& result) {
    // Success is read from the SDK, not from the result, whose error text serves the log alone.
    if (sdk() && sdk()->isLoggedIn())
        platform::debugLog("Login Successful");
    else
        platform::debugLog("Error in Facebook login " + result.error);
}

void FacebookScript::lateUpdate() {
    if (isDataRequested)
        return;
    // Set before the attempt, so one that finds nobody logged in uses it up too, and the query is
    // not tried again every frame.
    isDataRequested = true;
    if (!localPlayerTexture)
        LoadPicIfFbisLogedIn();
}

// ---- profile query and interactive login -----------------------------------------------------

void FacebookScript::LoadPicIfFbisLogedIn() {
    auto* social = sdk();
    if (!social || !social->isLoggedIn())
        return;
    m_profileQuery.cancel();
    m_profileQuery =
        social->graphRequest(profileQuery, "GET", [this](const platform::SocialResult& response) {
            if (!response.hasResultDictionary) {
                if (!response.error.empty())
                    platform::debugLog("Profile query failed: " + response.error);
                return;
            }
            // An answer with a dictionary counts as connected even when it has no id. Changing the
            // name and the avatar id and paying the bonus are left to FBLogin.
            isFBConnected = true;
            auto id = response.resultDictionary.find("id");
            std::string fbid = id != response.resultDictionary.end() ? id->second : std::string();
            platform::debugLog("Response: " + response.rawResult);
            platform::debugLog("id: " + fbid);
            if (fbid.empty())
                return; // no one to fetch a picture of
            startRoutine(
                LoadUserImage(fbid, [this](platform::SpritePtr sprite) { PlayerPhoto = std::move(sprite); }));
        });
}

// The interactive login, in three steps: log in, query the profile, download the picture. The
// name, the connected flag and the bonus are settled by the profile answer, so they do not depend
// on the picture arriving.
void FacebookScript::FBLogin() {
    auto* social = sdk();
    if (!social)
        return;
    m_login.cancel(); // a call replaced ends first, its dialog with it
    m_login = social->logIn(readPermissions, [this](const platform::SocialLoginResult& result) {
        auto* social = sdk();
        if (social && social->isLoggedIn()) {
            m_loginProfileQuery.cancel();
            m_loginProfileQuery =
                social->graphRequest(profileQuery, "GET", [this](const platform::SocialResult& response) {
                    if (!response.hasResultDictionary) {
                        if (!response.error.empty())
                            platform::debugLog("Profile query failed: " + response.error);
                        return;
                    }
                    auto name = response.resultDictionary.find("first_name");
                    auto id = response.resultDictionary.find("id");
                    // The first name becomes the nickname, so it keeps to a typed one's rules.
                    std::string firstName = name != response.resultDictionary.end()
                                                ? ChangePlayerName::cleanName(name->second)
                                                : std::string();
                    // Tested before anything is written. A first name made only of control
                    // characters has been cleaned to nothing and is turned down here too.
                    if (firstName.empty() || id == response.resultDictionary.end() || id->second.empty()) {
                        // Without a name and an id there is no one to connect: the profile stays.
                        platform::debugLog("Profile answer without first_name or id: " + response.rawResult);
                        return;
                    }
                    PlayerInfo::player_Name = std::move(firstName);
                    PlayerInfo::SaveValues();
                    isFBConnected = true;
                    payConnectBonus();
                    platform::debugLog("id: " + id->second);
                    startRoutine(LoadUserImage(id->second, [this](platform::SpritePtr sprite) {
                        if (!sprite)
                            return;
                        // Set only with a picture in hand, so a failed download leaves the avatar
                        // id as it was. The name and the bonus are already in place by then.
                        PlayerInfo::playerAvatarID = 6;
                        PlayerInfo::SaveValues();
                        PlayerPhoto = std::move(sprite);
                    }));
                });
        } else {
            isFBConnected = false;
        }
        // Tested apart from the login state above: an error or a cancelled dialog clears the flag
        // even if the SDK still reports someone as logged in.
        if (!result.error.empty() || result.cancelled) {
            isFBConnected = false;
            platform::debugLog(result.cancelled ? std::string("Facebook login cancelled")
                                                : "Error in Facebook login " + result.error);
        }
    });
}

// When not connected, the bonus is not paid here but by FBLogin's profile answer, through the same
// payConnectBonus. When connected, it goes there at once, and the stored record stops a second
// reward however often this is called.
void FacebookScript::CollectConnectBonus() {
    if (!isFBConnected) {
        FBLogin();
        return;
    }
    payConnectBonus();
}

// ---- pictures --------------------------------------------------------------------------------

FacebookScript::Texture FacebookScript::decodePicture(const std::string& bytes, const std::string& name,
                                                      std::string_view what) const {
    // Null stands for both failures, a missing codec and bytes that do not decode, and the callers
    // treat it as no picture. The text in what is used for the log lines only.
    const auto* images = codec();
    if (!images) {
        platform::debugLog(std::string(what) + ": no image codec");
        return nullptr;
    }
    auto decoded = images->decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        name);
    if (!decoded) {
        platform::debugLog(std::string(what) + " is not a picture: " + decoded.error().message);
        return nullptr;
    }
    return *decoded;
}

// A coroutine: it starts the download, gives up control until the answer is there, then decodes.
// It takes fbid and callback by value because it runs on after the caller has returned, when the
// SDK answer that held the id may be gone. The callback runs only when a picture was decoded.
platform::Routine FacebookScript::LoadUserImage(std::string fbid, SpriteCallback callback) {
    auto* social = sdk();
    if (!social)
        co_return;
    std::string path = "/" + fbid + "/picture?width=256&height=256";
    // The download's callback writes here by reference, so this must outlive the call. Declared
    // before it, it is destroyed after it, also when the routine is ended early.
    std::optional<platform::SocialPicture> answer;
    platform::PendingCall call =
        social->fetchPicture(path, [&answer](const platform::SocialPicture& picture) { answer = picture; });
    platform::debugLog(social->graphAddress(path));
    co_await platform::WaitUntil([&answer] { return answer.has_value(); });

    if (!answer->ok()) {
        platform::debugLog("Profile picture download failed: " + answer->error);
    } else if (Texture texture = decodePicture(answer->bytes, "FBProfilePic", "The profile picture")) {
        platform::debugLog("Not Null");
        localPlayerTexture = texture;
        // The callback can put the sprite in PlayerPhoto before the redraw is requested, so the
        // boxes find the new picture. Caching comes in between, and a picture that cannot be
        // encoded is still shown.
        if (callback)
            callback(spriteOf(texture, "FBProfilePic"));
        WriteTextureToPlayerPrefs(localPlayerTexture);
        requestProfileRedraw();
    } else {
        // Not an image: counted as no picture, so the one shown before stays.
        platform::debugLog("Null Texture");
    }
    platform::debugLog("Loading profile pic");
}

void FacebookScript::WriteTextureToPlayerPrefs(const Texture& texture) {
    const auto* images = codec();
    if (!texture || !images || !store())
        return;
    // The picture is stored as text, so the JPEG is turned into Base64, four characters for every
    // three bytes: 30,000 bytes become 40,000 characters. If encoding fails, the return comes
    // before the write and the picture cached earlier is kept.
    auto jpeg = images->encodeJpeg(*texture, 75);
    if (!jpeg) {
        platform::debugLog("The profile picture could not be encoded: " + jpeg.error().message);
        return;
    }
    store()->setString(FB_PROFILE_PIC_KEY, platform::encodeBase64(*jpeg));
    store()->save();
}

// Reverses WriteTextureToPlayerPrefs: text, bytes, texture, sprite. The members are assigned at
// the very end, so whichever step fails, the picture in memory stays as it was.
void FacebookScript::ReadTextureFromPlayerPrefs() {
    platform::debugLog("reading Tex");
    if (!store())
        return;
    std::string text = store()->getString(FB_PROFILE_PIC_KEY, "");
    if (text.empty())
        return;
    auto bytes = platform::decodeBase64(text);
    if (!bytes) {
        platform::debugLog("The cached profile picture is not Base64 (" + bytes.error().message +
                           "); no cached picture");
        return;
    }
    Texture texture = decodePicture(std::string(bytes->begin(), bytes->end()), "FBProfilePic",
                                    "The cached profile picture");
    if (!texture)
        return;
    localPlayerTexture = texture;
    PlayerPhoto = spriteOf(texture, "FBProfilePic");
}

// Fetches an opponent's picture in two calls: the query with redirect=false asks for a description
// of the picture, and a second call downloads from the url found in it. On failure the callback is
// not called, so a caller must not depend on it. Unlike the player's own picture, this one is not
// cached in the prefs.
void FacebookScript::LoadRemoteUserImage(std::string fbid, SpriteCallback callback) {
    auto* social = sdk();
    if (!social)
        return;
    std::string path = "/" + fbid + "/picture?g&width=256&height=256&redirect=false";
    m_remoteQuery.cancel();
    m_remoteQuery =
        social->graphRequest(path, "GET", [this, callback](const platform::SocialResult& response) {
            if (!response.ok())
                return;
            auto data = response.resultDictionary.find("data");
            std::string url =
                data != response.resultDictionary.end() ? urlField(data->second) : std::string();
            if (url.empty()) {
                platform::debugLog("The opponent's picture answer has no data.url");
                return;
            }
            platform::debugLog("URL is: " + url);
            // Ends a download still running from an earlier answer, so that a late picture of the
            // former opponent does not replace the new one.
            m_remoteDownload.cancel();
            m_remoteDownload =
                sdk()->fetchPicture(url, [this, callback](const platform::SocialPicture& picture) {
                    if (!picture.ok()) {
                        platform::debugLog("The opponent's picture download failed: " + picture.error);
                        return;
                    }
                    Texture texture =
                        decodePicture(picture.bytes, "RemotePlayerPhoto", "The opponent's picture");
                    if (!texture)
                        return;
                    remotePlayerTexture = texture;
                    RemotePlayerPhoto = spriteOf(texture, "RemotePlayerPhoto");
                    if (callback)
                        callback(RemotePlayerPhoto);
                });
        });
}

// ---- shares, invitation, log out -------------------------------------------------------------

void FacebookScript::share(std::string title, std::string description, bool isBonusShare) {
    auto* social = sdk();
    if (!social)
        return;
    platform::SocialShareDef def;
    def.contentUrl = ProductInfo::RateMeUrl;
    def.title = std::move(title);
    def.description = std::move(description);
    m_share.cancel(); // a call replaced ends first, its dialog with it
    // The callback keeps its own copy of isBonusShare to tell which kind of share to publish. An
    // answer that is neither ok nor carries an error text publishes nothing and logs nothing.
    m_share = social->shareLink(std::move(def), [this, isBonusShare](const platform::SocialResult& result) {
        if (!result.error.empty())
            platform::debugLog("Share failed: " + result.error);
        if (result.ok())
            publishShared(isBonusShare);
    });
}

// Only this share carries the bonus mark; the win, draw and loss shares below pass false.
void FacebookScript::CollectShareBonus() {
    share(ProductInfo::gameName, shareBonusDescription(), true);
}

void FacebookScript::ShareOnFacebookLocalWinner(int coins) {
    share("Just won a game!", localWinnerDescription(coins), false);
}

void FacebookScript::ShareOnFacebookGameDraw() {
    share("Its a draw!",
          "It was a draw but playing it was a great experience. Give it a try ... You would definitely love "
          "it !!!",
          false);
}

void FacebookScript::ShareOnFacebookRemoteWinner() {
    share("I loss!",
          "Help me get my skills up. Play with me this new game in town to help me enhance my skills.",
          false);
}

void FacebookScript::InviteAFriendBonus() {
    auto* social = sdk();
    if (!social)
        return;
    platform::SocialAppRequestDef request;
    request.message = inviteMessage();
    request.maxRecipients = 50;
    m_invite.cancel(); // a call replaced ends first, its dialog with it
    m_invite = social->appRequest(std::move(request), [this](const platform::SocialResult& result) {
        if (!result.error.empty())
            platform::debugLog("Invitation failed: " + result.error);
        // Being ok is not enough: without a "to" entry in the answer the invitation is not
        // published.
        if (!result.ok() || !result.resultDictionary.count("to"))
            return;
        publishInvited();
    });
}

void FacebookScript::LogOutFB() {
    if (auto* social = sdk())
        social->logOut();
    PlayerInfo::playerAvatarID = 0;
    social::setConnected(false);
    if (store())
        store()->setString(FB_PROFILE_PIC_KEY, "");
    PlayerInfo::SaveValues();
    if (store())
        store()->save();
    // The profile boxes on show go back to the built-in avatar now, not at their next opening.
    requestProfileRedraw();
}

void FacebookScript::onDestroy() {
    // Passes this along because a duplicate account from a second splash is destroyed while
    // instance still points at the first one.
    core::retractInstance(instance, this);
}

const platform::ClassInfo& FacebookScript::table() {
    static const platform::ClassInfo info =
        platform::Reflect<FacebookScript>("FacebookScript")
            .field("isFBConnected", &FacebookScript::isFBConnected)
            .staticField("instance", &FacebookScript::instance)
            .staticField("isDataRequested", &FacebookScript::isDataRequested)
            .op("CollectConnectBonus", &FacebookScript::CollectConnectBonus)
            .op("LoadPicIfFbisLogedIn", &FacebookScript::LoadPicIfFbisLogedIn)
            .op("CollectShareBonus", &FacebookScript::CollectShareBonus)
            .op("ShareOnFacebookLocalWinner", &FacebookScript::ShareOnFacebookLocalWinner)
            .op("ShareOnFacebookGameDraw", &FacebookScript::ShareOnFacebookGameDraw)
            .op("ShareOnFacebookRemoteWinner", &FacebookScript::ShareOnFacebookRemoteWinner)
            .op("InviteAFriendBonus", &FacebookScript::InviteAFriendBonus)
            .op("LogOutFB", &FacebookScript::LogOutFB)
            .op("FBLogin", &FacebookScript::FBLogin)
            .build();
    return info;
}

} // namespace zarvello
