#include "social/ChangePlayerName.h"

#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "platform/engine/Log.h"
#include "platform/ui/InputField.h"
#include "social/Profile.h"

namespace zarvello {

void ChangePlayerName::updatePlayerName() {
    core::clickSound();
    ZV_FAIL_IF(!nameInputField, , "ChangePlayerName needs nameInputField");
    const std::string& typed = nameInputField->text();
    if (typed.empty())
        return;
    PlayerInfo::player_Name = typed;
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
