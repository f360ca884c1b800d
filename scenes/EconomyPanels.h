#pragma once
// The economy's panels as builder helpers: the shop (power-up upgrades and coin packs), the free
// rewards with their bonus announcement, the rate prompt, and the advert coordinator a scene needs
// to show adverts. Each panel covers the screen with a dim layer and has its own close button.
//
//   auto panels = ui::buildEconomyPanels(scene, root);   // in a menu builder
//   ui::addAdvertCoordinator(scene, root);               // in every scene that shows adverts

#include <vector>

namespace platform {
class Scene;
class GameObject;
} // namespace platform

namespace zarvello {
class AdsManager;
class FreePointsScript;
class RatePopUp;
class ShopCoinsManager;
class ShopPowerUpsManager;
} // namespace zarvello

namespace zarvello::ui {

// The coin packs of the shop: coins for gems. A fresh profile's 20 gems buy the second pack; the
// daily bonus and invitations (5 gems each) reach the larger ones in a few days.
struct CoinPack {
    int coins;
    int gems;
};
const std::vector<CoinPack>& coinPacks();

struct EconomyPanels {
    platform::GameObject* shop = nullptr;        // "Shop", closed at start
    platform::GameObject* freeRewards = nullptr; // "FreeRewards", closed once created
    platform::GameObject* bonusScreen = nullptr; // "BonusScreen", the reward announcement
    platform::GameObject* ratePrompt = nullptr;  // "RatePrompt", with its window closed
    ShopPowerUpsManager* powerUpShop = nullptr;
    ShopCoinsManager* coinShop = nullptr;
    FreePointsScript* freePoints = nullptr;
    RatePopUp* rate = nullptr;
};

// Builds the panels under `root` (the canvas). The free-rewards screen is built shown, so its
// component is created as the scene goes live (it must hear social logins and pay finished
// videos before the player ever opens it), and closes itself right after that creation step.
EconomyPanels buildEconomyPanels(platform::Scene& scene, platform::GameObject& root);

// Small buttons that open the shop and the free rewards, in a row from (x, y) of `parent`.
void economyButtons(platform::Scene& scene, platform::GameObject& parent, const EconomyPanels& panels,
                    float x, float y);

// The scene's advert coordinator on an object "AdsManager" under `root`.
AdsManager& addAdvertCoordinator(platform::Scene& scene, platform::GameObject& root);

} // namespace zarvello::ui
