#include "social/Profile.h"
#include "core/NullSafe.h"

#include "core/Amount.h"
#include "core/GameEvents.h"
#include "core/PlayerInfo.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "social/CountriesFlags.h"
#include "social/SocialConnection.h"
#include "social/SocialPicture.h"

namespace zarvello {

bool Profile::isFBConnected = false;
bool Profile::updateStats = false;

namespace {
using core::setText;

// A box shows at most this many characters of the name: far more than its room (a typed name has
// at most 16), and a name of thousands (an old store, the driver) would otherwise be drawn into
// a picture tens of megabytes wide only to be cut at the box's edge. The name itself is kept.
constexpr std::size_t shownNameLength = 64;

std::string shownName(const std::string& name) {
    if (platform::utf8Length(name) <= shownNameLength)
        return name;
    platform::debugLog("Profile: the name has " + std::to_string(platform::utf8Length(name)) +
                       " characters; the boxes show the first " + std::to_string(shownNameLength));
    return platform::utf8Prefix(name, shownNameLength);
}
} // namespace

void Profile::onEnable() {
    m_onProfileChanged = engine().events().subscribe(*this, &Profile::onProfileChanged);
    UpdateProfileStats();
}

void Profile::update() {
    if (isFBConnected) {
        isFBConnected = false;
        UpdateProfileStats();
    }
    if (updateStats) {
        updateStats = false;
        UpdateProfileStats();
        platform::debugLog("Profile Status Updated");
    }
}

void Profile::UpdateProfileStats() {
    setText(userName, shownName(PlayerInfo::player_Name));
    setText(playerLevelText, std::to_string(PlayerInfo::player_Level));
    setText(playerLevelProgressText, std::to_string(PlayerInfo::playerLevelCurrentProgress) + "/" +
                                         std::to_string(PlayerInfo::playerLevelTargetProgress));
    if (playerLevelSlider) {
        playerLevelSlider->setMaxValue(static_cast<float>(PlayerInfo::playerLevelTargetProgress));
        playerLevelSlider->setValue(static_cast<float>(PlayerInfo::playerLevelCurrentProgress));
    }
    if (flagImage) {
        // A stored code without a picture keeps the image on with nothing in it; the code stays.
        bool hasFlag = !PlayerInfo::flagName.empty();
        if (hasFlag)
            flagImage->sprite = CountriesFlags::flagSprite(PlayerInfo::flagName);
        flagImage->setEnabled(hasFlag);
    }
    if (isPopUpProfile) {
        setText(playerLevelValuesText, std::to_string(PlayerInfo::player_Level));
        setText(cardsCollectedValuesText, core::amountText(PlayerInfo::playerCardsCollected));
        setText(playerChallengesWonText, core::amountText(PlayerInfo::playerChallengesWon));
    }
    int id = PlayerInfo::playerAvatarID;
    if (userImage) {
        if (id >= 0 && id < builtInAvatarCount) {
            userImage->sprite = playerAvatars[static_cast<std::size_t>(id)];
        } else if (social::isConnected()) {
            if (auto photo = social::picture()) {
                userImage->sprite = photo;
            } else {
                // The picture is fetched; the account raises isFBConnected when it is here.
                userImage->sprite = playerAvatars[0];
                social::requestPicture();
            }
        }
        // Any other id of a player who is not connected leaves the picture as it was.
    }
    platform::debugLog("Profile Image Updated");
}

void Profile::updateAllProfiles(platform::Engine& engine) {
    platform::Scene* scene = engine.scenes().active();
    if (!scene)
        return;
    for (Profile* box : scene->root().getComponentsInChildren<Profile>(/*includeInactive=*/false))
        if (box->isActiveAndEnabled())
            box->UpdateProfileStats();
}

const platform::ClassInfo& Profile::table() {
    static const platform::ClassInfo info =
        platform::Reflect<Profile>("Profile")
            .field("userName", &Profile::userName)
            .field("playerLevelText", &Profile::playerLevelText)
            .field("playerLevelProgressText", &Profile::playerLevelProgressText)
            .field("playerLevelSlider", &Profile::playerLevelSlider)
            .field("userImage", &Profile::userImage)
            .field("flagImage", &Profile::flagImage)
            .field("isPopUpProfile", &Profile::isPopUpProfile)
            .field("playerLevelValuesText", &Profile::playerLevelValuesText)
            .field("cardsCollectedValuesText", &Profile::cardsCollectedValuesText)
            .field("playerChallengesWonText", &Profile::playerChallengesWonText)
            .staticField("isFBConnected", &Profile::isFBConnected)
            .staticField("updateStats", &Profile::updateStats)
            .op("UpdateProfileStats", &Profile::UpdateProfileStats)
            .build();
    return info;
}

} // namespace zarvello
