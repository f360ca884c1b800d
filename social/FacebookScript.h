#pragma once
// The game's one link to the player's social account, created in the splash scene and kept for
// the whole run (the sound controller lives on its object too). It keeps the screen awake, loads
// the profile and gives a fresh one a guest name, asks the loading screen for the menu, starts the
// social SDK and silently logs a connected player back in, performs the interactive login (name,
// picture, the connect bonus), keeps the player's picture for every screen and caches it in the
// preference store, shares links, sends invitations and logs out. It also holds the opponent's
// picture that the duel lobby downloads.
//
// It reaches the network only through the social SDK (engine services: social) and the image
// codec (codec); the SDK answers on the main thread between frames, and every call in flight is
// held here as a PendingCall, so nothing calls back into a destroyed account.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/PendingCall.h"
#include "platform/ui/Sprite.h"

namespace platform {
struct SocialResult;
struct SocialLoginResult;
class SocialSdk;
class ImageCodec;
} // namespace platform

namespace zarvello {

class FacebookScript final : public platform::Component {
  public:
    // A decoded picture with its own pixels; the sprites below cover the whole of one.
    using Texture = platform::SpritePtr;
    using SpriteCallback = std::function<void(platform::SpritePtr)>;

    static FacebookScript* instance;
    // The local player's social picture, read by the profile views, the duel cards and the lobby.
    platform::SpritePtr PlayerPhoto;
    // The opponent's social picture and its texture, written by the lobby.
    platform::SpritePtr RemotePlayerPhoto;
    // The decoded local picture behind PlayerPhoto.
    Texture localPlayerTexture;
    Texture remotePlayerTexture;
    // Set when the one-time picture check of the first frame has run.
    static bool isDataRequested;
    // True once, during this run, a login or a profile query has succeeded. Not saved.
    bool isFBConnected = false;

    // Preference keys of the account.
    static constexpr std::string_view FB_CONNECT_KEY = "FB_Connect";
    static constexpr std::string_view FB_PROFILE_PIC_KEY = "FBProfilePic";

    void onCreate() override;
    void onStart() override;
    void lateUpdate() override;
    void onDestroy() override;

    // Silent re-login.
    void InitCallback();
    void FacebookLogin();
    void AuthCallback(const platform::SocialLoginResult& result);

    // Interactive login; CollectConnectBonus runs it while the account is not connected this run.
    void FBLogin();
    void CollectConnectBonus();

    // The profile query: when the SDK has a user, asks for the profile and downloads the picture.
    void LoadPicIfFbisLogedIn();
    // Downloads the picture of `fbid`; `callback` receives the finished sprite. Returns the
    // routine to be run.
    platform::Routine LoadUserImage(std::string fbid, SpriteCallback callback);

    // The picture cache under "FBProfilePic".
    void WriteTextureToPlayerPrefs(const Texture& texture);
    void ReadTextureFromPlayerPrefs();

    // Shares: the share bonus and the three duel results.
    void CollectShareBonus();
    void ShareOnFacebookLocalWinner(int coins);
    void ShareOnFacebookGameDraw();
    void ShareOnFacebookRemoteWinner();

    void InviteAFriendBonus();
    void LogOutFB();

    // The opponent's picture for the lobby: asks the graph for the picture address of `fbid`,
    // downloads it and stores it in remotePlayerTexture and RemotePlayerPhoto (pivot bottom-left);
    // `callback`, if given, receives the sprite.
    void LoadRemoteUserImage(std::string fbid, SpriteCallback callback = {});

    // "Guest_" followed by 1…9999.
    static std::string guestName(int number);

    // The texts of the shares and the invitation.
    static std::string shareBonusDescription();
    static std::string localWinnerDescription(int coins);
    static std::string inviteMessage();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    platform::SocialSdk* sdk() const;
    const platform::ImageCodec* codec() const;
    // A sprite over a decoded texture.
    static platform::SpritePtr spriteOf(const Texture& texture, std::string name);
    void share(std::string title, std::string description, bool isBonusShare);

    // What the account tells the rest of the game (the free rewards pay on these).
    void publishConnected();
    void publishShared(bool isBonusShare);
    void publishInvited();
    // The connect payment: marks the account connected and, the first time ever, publishes it.
    void payConnectBonus();
    // Tells the profile views that the picture changed (Profile::isFBConnected).
    void requestProfileRedraw();
    // Decodes picture bytes; null (and a log line saying why) when they are not a picture.
    Texture decodePicture(const std::string& bytes, const std::string& name, std::string_view what) const;

    // Set once the start step has read the picture cache, which the SDK's completion then skips.
    bool m_cacheReadAtStart = false;
    platform::PendingCall m_init;
    // Each kind of call in flight has its own handle, so one never cancels another: the silent
    // and the interactive login, the profile query and the interactive login's own.
    platform::PendingCall m_silentLogin;
    platform::PendingCall m_login;
    platform::PendingCall m_profileQuery;
    platform::PendingCall m_loginProfileQuery;
    platform::PendingCall m_share;
    platform::PendingCall m_invite;
    platform::PendingCall m_remoteQuery;
    platform::PendingCall m_remoteDownload;
};

} // namespace zarvello
