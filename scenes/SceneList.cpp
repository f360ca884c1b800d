/*
 * Pairs each scene's name with the function that builds it. An entry's position is its build
 * number, so inserting or moving one renumbers the scenes that follow.
 */
#include "scenes/SceneList.h"

#include "core/ProductInfo.h"
#include "scenes/MultiPlayerGamePlayScene.h"
#include "scenes/MultiPlayerLobbyScene.h"
#include "scenes/SinglePlayerScene.h"

namespace zarvello {

std::vector<platform::SceneEntry> buildList() {
    return {
        {ProductInfo::SplashScene, buildSplashScene},
        {ProductInfo::MainMenu, buildMenuScene},
        {ProductInfo::SinglePlayer, buildSinglePlayerScene},
        {ProductInfo::MultiplayerLobby, buildMultiPlayerLobbyScene},
        {ProductInfo::MultiPlayerGamePlay, buildMultiPlayerGamePlayScene},
    };
}

} // namespace zarvello
