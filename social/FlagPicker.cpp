/*
 * Builds a row of flag buttons when the scene starts and records the player's choice when one is
 * clicked. The start step sizes the row, gives each button its code and picture, and highlights
 * the one that matches PlayerInfo::flagName. A click runs the other way: the button writes its
 * code into PlayerInfo::flagName, saves it and has the profiles updated.
 */
#include "social/FlagPicker.h"

#include "core/PlayerInfo.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Image.h"
#include "social/CountriesFlags.h"
#include "social/Profile.h"

namespace zarvello {

void FlagButton::activateFlag() {
    // Buttons hold no links to each other, so the old choice is cleared by searching the whole
    // active scene. The clicked button may be darkened here too, which is why setChosen(true) has
    // to come after the loop. Without an active scene the choice is still saved.
    if (platform::Scene* scene = engine().scenes().active())
        for (FlagButton* button : scene->root().getComponentsInChildren<FlagButton>())
            button->setChosen(false);
    PlayerInfo::flagName = flagName;
    PlayerInfo::SaveValues();
    setChosen(true);
    Profile::updateAllProfiles(engine());
}

void FlagButton::setChosen(bool chosen) {
    if (flagOutline)
        flagOutline->color = chosen ? platform::colors::white : platform::colors::black;
}

const platform::ClassInfo& FlagButton::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<FlagButton>("FlagButton")
                                                .field("flagSprite", &FlagButton::flagSprite)
                                                .field("flagOutline", &FlagButton::flagOutline)
                                                .field("flagName", &FlagButton::flagName)
                                                .op("activateFlag", &FlagButton::activateFlag)
                                                .build();
    return info;
}

void Example::onStart() {
    ZV_FAIL_IF(!buttonParent || !buttonPrefab, , "Example needs buttonParent and buttonPrefab");
    buttonsCount = CountriesFlags::countryCount;
    // The width grows with the number of codes: 10 of them would give 10 × 130 + 60 = 1360.
    buttonParent->rect.sizeDelta = {static_cast<float>(buttonsCount) * flagPitch + rowMargin, 0};
    for (int i = 0; i < buttonsCount; ++i) {
        FlagButton& button = buttonPrefab(*buttonParent);
        button.gameObject().setName(std::to_string(i));
        button.flagName = std::string(CountriesFlags::countryCodes[static_cast<std::size_t>(i)]);
        if (button.flagSprite)
            button.flagSprite->sprite = CountriesFlags::flagSprite(button.flagName);
        // Needs flagName set above, because the comparison with the saved flag decides the outline
        // colour.
        button.setChosen(button.flagName == PlayerInfo::flagName);
    }
}

const platform::ClassInfo& Example::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<Example>("Example")
                                                .field("buttonParent", &Example::buttonParent)
                                                .field("buttonsCount", &Example::buttonsCount)
                                                .build();
    return info;
}

} // namespace zarvello
