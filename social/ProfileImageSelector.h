#pragma once
// The avatar picker: six built-in avatars and, for a connected player whose social picture is
// loaded, that picture as choice 6. The chosen choice's frame is white, the others black.

#include <vector>

#include "platform/engine/Component.h"

namespace platform {
class Image;
}

namespace zarvello {

class ProfileImageSelector final : public platform::Component {
  public:
    platform::GameObject* fbGameObject = nullptr;
    platform::Image* fbProfileImage = nullptr;
    // One frame per choice, indexed by avatar id (0…5 built in, 6 the social picture).
    std::vector<platform::Image*> outlineImages;

    void onEnable() override;
    // The avatar buttons, ids 0 to 6.
    void selectProfileImage(int imageID);

    const platform::ClassInfo& reflection() const override;

  private:
    void outlineChoice(int imageID);
};

} // namespace zarvello
