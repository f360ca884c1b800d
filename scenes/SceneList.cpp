#include "scenes/SceneList.h"

#include "core/ProductInfo.h"
#include "scenes/MultiPlayerLobbyScene.h"
#include "scenes/SinglePlayerScene.h"
#include "scenes/Widgets.h"

namespace zarvello {

namespace {
// The duel scene arrives with the duel controller; until then it shows a short note.
void buildComingSoon(platform::Scene& scene) {
    auto& root = ui::canvas(scene);
    ui::image(scene, root, {.name = "Background", .color = ui::palette::night});
    ui::text(scene, root,
             {.name = "Note",
              .rect = ui::centred(1200, 200),
              .text = "Online duels are on their way",
              .fontSize = 64,
              .color = ui::palette::white});
}
} // namespace

std::vector<platform::SceneEntry> buildList() {
    return {
        {ProductInfo::SplashScene, buildSplashScene},
        {ProductInfo::MainMenu, buildMenuScene},
        {ProductInfo::SinglePlayer, buildSinglePlayerScene},
        {ProductInfo::MultiplayerLobby, buildMultiPlayerLobbyScene},
        {ProductInfo::MultiPlayerGamePlay, buildComingSoon},
    };
}

} // namespace zarvello
