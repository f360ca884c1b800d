/*
 * Takes the nickname from the input field, cleans it, saves it through PlayerInfo and only then
 * has the profiles updated.
 */
#include "social/ChangePlayerName.h"

#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "platform/engine/Log.h"
#include "platform/ui/InputField.h"
#include "social/Profile.h"

namespace zarvello {

std::string ChangePlayerName::cleanName(std::string_view name) {
    // Control characters go before the cut, so they use up none of the 16 places: a tab and 16
    // letters keep all 16 letters.
    return platform::utf8Prefix(platform::withoutControlCharacters(name),
                                static_cast<std::size_t>(nameLengthLimit));
}

void ChangePlayerName::updatePlayerName() {
    core::clickSound();
    ZV_FAIL_IF(!nameInputField, , "ChangePlayerName needs nameInputField");
    std::string name = cleanName(nameInputField->text());
    // The click has sounded by now, but the old name stays and nothing is saved.
    if (name.empty())
        return;
    PlayerInfo::player_Name = std::move(name);
    PlayerInfo::SaveValues();
    Profile::updateAllProfiles(engine());
}

const platform::ClassInfo& ChangePlayerName::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<ChangePlayerName>("ChangePlayerName")
                                                .field("nameInputField", &ChangePlayerName::nameInputField)
                                                .op("updatePlayerName", &ChangePlayerName::updatePlayerName)
                                                .build();
    return info;
}

} // namespace zarvello
