#include "scenes/SceneList.h"

#include "core/ProductInfo.h"
#include "scenes/SinglePlayerScene.h"
#include "scenes/Widgets.h"

namespace zarvello {

namespace {
// The duel scenes arrive with the online duel; until then they show a short note.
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
        {ProductInfo::SplashScene, buildSplashScene},        {ProductInfo::MainMenu, buildMenuScene},
        {ProductInfo::SinglePlayer, buildSinglePlayerScene}, {ProductInfo::MultiplayerLobby, buildComingSoon},
        {ProductInfo::MultiPlayerGamePlay, buildComingSoon},
    };
}

} // namespace zarvello
