#pragma once
// The dialogs the offline social stand-in asks the player through: a login (a name field, allow
// or cancel), a share (the post as it would appear, post or cancel) and an invitation (friends to
// tick from a list, send or cancel). The stand-in knows nothing of how they look; the game builds
// them (scenes/SocialDialogs) and installs them with OfflineSocialSdk::setDialogs.
//
// Each show call answers once through `done`, on the main thread, when the player presses a
// button; close() takes every open dialog away without answering (the stand-in then answers its
// callers itself).
//
// Thread safety: main thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/social/SocialSdk.h"

namespace platform {

struct SocialFriend {
    std::string id;
    std::string name;
};

class SocialDialogs {
  public:
    using LoginDone = std::function<void(bool allowed, std::string name)>;
    using ShareDone = std::function<void(bool posted)>;
    using InviteDone = std::function<void(bool sent, std::vector<std::string> friendIds)>;

    virtual ~SocialDialogs() = default;

    // `name` prefills the field; `permissions` are listed as what the game asks to read.
    virtual void showLogin(std::string name, std::vector<std::string> permissions, LoginDone done) = 0;
    // `note` (may be empty) is a line the dialog shows under the post or the list as it stands:
    // the offline stand-in says there that nothing really leaves the game.
    virtual void showShare(SocialShareDef share, std::string note, ShareDone done) = 0;
    // At most `maxRecipients` may be ticked (0: no limit).
    virtual void showInvite(std::string message, std::vector<SocialFriend> friends, int maxRecipients,
                            std::string note, InviteDone done) = 0;
    virtual void close() = 0;
};

} // namespace platform
