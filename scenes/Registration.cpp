/*
 * Passes the list made by buildList to the scene manager as it stands.
 */
#include "scenes/Registration.h"

#include "platform/engine/Scene.h"
#include "scenes/SceneList.h"

namespace zarvello::scenes {

void registerScenes(platform::SceneManager& scenes) {
    scenes.setBuildList(buildList());
}

} // namespace zarvello::scenes
