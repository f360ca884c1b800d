#pragma once
// The main menu's screen switcher: which of the menu's screens is shown, the coin and gem counters,
// the back key (the exit prompt), the way into the duel lobby and the level selection, and quitting.
// Other parts of the menu reach the live one through `instance`.
//
// Thread safety: main thread only.

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"

namespace platform {
class Text;
}

namespace zarvello {

namespace economy {
struct BalancesChanged;
}

class ScreenManager final : public platform::Component {
  public:
    static ScreenManager* instance;

    platform::GameObject* mainMenuScreen = nullptr;
    platform::GameObject* loginScreen = nullptr;
    platform::GameObject* shopScreen = nullptr;
    platform::GameObject* FreeCashScreen = nullptr;
    platform::GameObject* SettingsScreen = nullptr;
    platform::GameObject* exitScreen = nullptr;
    platform::GameObject* bonusCoinsScreen = nullptr;
    platform::GameObject* levelPage = nullptr;
    platform::GameObject* rateScreen = nullptr; // the rate prompt's window; closes itself on the back key
    std::vector<platform::Text*> cashText;
    std::vector<platform::Text*> diamondsText;

    void onCreate() override;
    void onStart() override;
    void update() override;
    void lateUpdate() override;
    void onDestroy() override;

    void InitializeButton();
    void updateUIStats();
    void shop_Button();
    void shop_Back_Button();
    void ShowFreeCashPanel();
    void ShowSettings();
    void multiPlayer();
    void QuitGame();
    void loginWithFacebook();
    void checkFacebook();
    void continueAsGuest();
    void playClickSound();
    // The level selection: opened by the menu's play button, closed by its back button or the key.
    void playButton();
    void closeLevelsButton();
    // The exit prompt's cancel button.
    void closeExitPrompt();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    void onBalancesChanged(const economy::BalancesChanged&) { updateUIStats(); }
    // Whether a screen other than the main menu and the login prompt is open: the back key is then
    // that screen's (the shop, the free rewards, the bonus announcement and the profile's panels
    // close themselves on it, only the topmost). The manager sits on the canvas root, so it hears
    // the key before the panels under it close.
    bool otherScreenOpen() const;

    platform::ScopedConnection m_onBalances;
};

} // namespace zarvello
