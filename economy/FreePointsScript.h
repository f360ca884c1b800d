#pragma once
// The free-rewards panel: a daily bonus with its 24-hour countdown, a rewarded video, and the social
// connect, share and invite bonuses. It owns the reward step of each (the amount into the wallet,
// the cash sound, the reward animation and the announcement).
//
// The social account tells it what the player did on the event hub (SocialConnected,
// SocialShared, SocialInvited) and the advert coordinator pays a finished rewarded video through
// `instance`. Both must reach it before the player ever opens the panel, so it publishes
// `instance` and subscribes in its creation step: the menu builds the panel shown, so that step
// runs when the scene goes live, and hides it straight after. A connection made while no panel
// existed ("FB_Connect" 1, "RewardReceived" still 0) is paid when the next panel is created.

#include <array>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"

namespace platform {
class Text;
}

namespace zarvello {

namespace economy {
struct Amount;
}

class FacebookScript;
struct SocialConnected;
struct SocialShared;
struct SocialInvited;

class FreePointsScript final : public platform::Component {
  public:
    static FreePointsScript* instance;

    static constexpr std::string_view REWARDED_FIRST_TIME_KEY = "ReawrdedFirstTime";
    static constexpr std::string_view REWARD_RECEIVED_KEY = "RewardReceived";
    static constexpr std::string_view FB_CONNECT_KEY = "FB_Connect";
    static constexpr double noVideoMessageSeconds = 3.0;

    platform::GameObject* dailyBonusAnimation = nullptr;
    platform::GameObject* watchVideoAnimation = nullptr;
    platform::GameObject* connectFacebookAnimation = nullptr;
    platform::GameObject* shareFacebookAnimation = nullptr; // may be null
    platform::GameObject* inviteFacebookAnimation = nullptr;
    platform::GameObject* watchVideoButtonGO = nullptr;
    platform::GameObject* watchVideoErrorTextGO = nullptr;
    std::vector<platform::GameObject*> ConnectFB;
    platform::GameObject* dailyBonusCollectButton = nullptr;
    platform::Text* dailyBonusCollectText = nullptr;
    platform::GameObject* notifyImage = nullptr;
    // The menu's announcement of a reward (its bonus screen); may be null.
    platform::GameObject* bonusCoinsScreen = nullptr;

    void onCreate() override;
    void onEnable() override;
    void update() override { CheckDailyTimer(); }
    void onDestroy() override;

    void CheckDailyTimer();
    // Whether the daily bonus can be collected now (what the countdown shows).
    bool isDailyBonusAvailable();
    void recieveDailyBonus();
    void requestWatchVideoBonus();
    void recieveWatchVideoBonus();
    void requestFBConnectBonus();
    void recieveFBConnectBonus();
    void requestFBShareBonus();
    void recieveFBShareBonus();
    void requestFBInviteFriendBonus();
    void recieveFBInviteFriendBonus();
    platform::Routine waitForMessage();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    void onSocialConnected(const SocialConnected&) { recieveFBConnectBonus(); }
    void onSocialShared(const SocialShared& shared);
    void onSocialInvited(const SocialInvited&) { recieveFBInviteFriendBonus(); }
    // Asks the social account to carry out `operation`; logs when there is none (a scene tested
    // on its own).
    void askSocialAccount(void (FacebookScript::*operation)(), std::string_view name);
    // Sounded, shown and paid into the wallet: what every payment ends with.
    void paid(economy::Amount reward, platform::GameObject* animation, bool announce);
    void showConnectButtons(bool shown);

    platform::ScopedConnection m_onConnected, m_onShared, m_onInvited;
};

} // namespace zarvello
