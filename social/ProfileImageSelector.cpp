/*
 * Marks the stored avatar id among the choices and stores a new one when a button is pressed. The
 * id lives only in PlayerInfo, which the profile boxes read as well, so this component keeps no
 * copy that could drift from them.
 */
#include "social/ProfileImageSelector.h"

#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Object.h"
#include "platform/ui/Image.h"
#include "social/Profile.h"
#include "social/SocialConnection.h"
#include "social/SocialPicture.h"

namespace zarvello {

void ProfileImageSelector::onEnable() {
    // Without a connection the picture is not even asked for, and choice 6 is hidden. A picture
    // that loads while the picker is open appears at the next enabling.
    auto photo = social::isConnected() ? social::picture() : nullptr;
    if (photo && fbProfileImage)
        fbProfileImage->sprite = photo;
    if (fbGameObject)
        fbGameObject->setActive(photo != nullptr);
    outlineChoice(PlayerInfo::playerAvatarID);
}

void ProfileImageSelector::selectProfileImage(int imageID) {
    core::clickSound();
    // Stored before updateAllProfiles(), because each box redraws from this value.
    PlayerInfo::playerAvatarID = imageID;
    outlineChoice(imageID);
    PlayerInfo::SaveValues();
    Profile::updateAllProfiles(engine());
}

// An id without a frame, such as -1, turns them all black.
void ProfileImageSelector::outlineChoice(int imageID) {
    for (std::size_t i = 0; i < outlineImages.size(); ++i)
        if (outlineImages[i])
            outlineImages[i]->color =
                static_cast<int>(i) == imageID ? platform::colors::white : platform::colors::black;
}

const platform::ClassInfo& ProfileImageSelector::reflection() const {
    static const platform::ClassInfo info =
        platform::Reflect<ProfileImageSelector>("ProfileImageSelector")
            .field("fbGameObject", &ProfileImageSelector::fbGameObject)
            .field("fbProfileImage", &ProfileImageSelector::fbProfileImage)
            .field("outlineImages", &ProfileImageSelector::outlineImages)
            .op("selectProfileImage", &ProfileImageSelector::selectProfileImage)
            .build();
    return info;
}

} // namespace zarvello
