#pragma once
// One profile card of a duel (the lobby's two cards, and the duel scene's): name, level, avatar and
// flag. The controllers fill it; UpdateProfileStats shows the local profile for a scene that binds it.

#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/Sprite.h"

namespace platform {
class Text;
class Image;
} // namespace platform

namespace zarvello {

class MultiPlayerProfileScript final : public platform::Component {
  public:
    platform::Text* userName = nullptr;
    platform::Text* playerXP = nullptr;
    platform::Image* userImage = nullptr;
    platform::Image* flagImage = nullptr; // disabled when there is no flag
    // The built-in avatars by avatar number 0 … 5.
    std::vector<platform::SpritePtr> playerAvatars;

    void UpdateProfileStats();

    // Shows built-in avatar `index` (nothing when it is outside playerAvatars).
    void showAvatar(int index);
    // Shows the flag of `code`: hidden when `code` is empty; left as it is (and logged by the
    // lookup) when the code has no flag picture.
    void showFlag(const std::string& code);

    const platform::ClassInfo& reflection() const override;
};

} // namespace zarvello
