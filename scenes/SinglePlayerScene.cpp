// Placeholder until the single-player board lands: an empty scene and an empty page.
#include "scenes/SinglePlayerScene.h"

#include "platform/engine/Scene.h"

namespace zarvello {

void buildSinglePlayerScene(platform::Scene& scene) { scene.create("Canvas"); }

platform::GameObject& buildLevelSelectionPage(platform::Scene& scene, platform::GameObject& parent) {
    auto& page = scene.create("LevelSelection", &parent);
    page.setActive(false);
    return page;
}

} // namespace zarvello
