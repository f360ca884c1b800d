/*
 * Fills the name, picture and flag of a profile card, either from the local PlayerInfo or from an
 * index or code the caller passes. Every widget is checked before use, so a card may leave some of
 * them unbound. A picture or flag that cannot be found leaves the previous one in place.
 */
#include "duel/MultiPlayerProfileScript.h"

#include "core/PlayerInfo.h"
#include "platform/engine/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "social/CountriesFlags.h"
#include "social/SocialConnection.h"
#include "social/SocialPicture.h"

namespace zarvello {

void MultiPlayerProfileScript::UpdateProfileStats() {
    if (userName)
        userName->text = PlayerInfo::player_Name;
    // A built-in avatar wins over the social photo. With six avatars, numbers 0 to 5 select one;
    // -1 or 6 falls through to the photo, which also needs a live social connection.
    if (PlayerInfo::playerAvatarID >= 0 &&
        PlayerInfo::playerAvatarID < static_cast<int>(playerAvatars.size()))
        showAvatar(PlayerInfo::playerAvatarID);
    else if (auto photo = social::picture(); photo && userImage && social::isConnected())
        userImage->sprite = photo;
    platform::debugLog("Profile Image Updated");
}

void MultiPlayerProfileScript::showAvatar(int index) {
    // The range is checked again here because other callers pass their own index.
    if (userImage && index >= 0 && index < static_cast<int>(playerAvatars.size()))
        userImage->sprite = playerAvatars[static_cast<std::size_t>(index)];
}

void MultiPlayerProfileScript::showFlag(const std::string& code) {
    if (!flagImage)
        return;
    if (code.empty()) {
        flagImage->setEnabled(false);
        return;
    }
    if (auto sprite = CountriesFlags::flagSprite(code)) {
        flagImage->sprite = std::move(sprite);
        // Undoes an earlier call with an empty code, which had disabled the image.
        flagImage->setEnabled(true);
    }
}

const platform::ClassInfo& MultiPlayerProfileScript::reflection() const {
    using P = MultiPlayerProfileScript;
    static const platform::ClassInfo info = platform::Reflect<P>("MultiPlayerProfileScript")
                                                .field("userName", &P::userName)
                                                .field("playerXP", &P::playerXP)
                                                .field("userImage", &P::userImage)
                                                .field("flagImage", &P::flagImage)
                                                .op("UpdateProfileStats", &P::UpdateProfileStats)
                                                .build();
    return info;
}

} // namespace zarvello
