/*
 * Pays the free rewards and keeps the panel's buttons, countdown and messages in step with what
 * can be collected. Each bonus has its own entry point and condition, and all of them end in
 * paid(), which adds sound, animation and the wallet entry. Video and social rewards take two
 * steps: a request method asks AdsManager or FacebookScript, and the matching receive method pays
 * when the result comes back. What has been collected is kept in the preferences and in
 * PlayerInfo::dailyRewarded, so it does not depend on this panel staying alive.
 */
#include "economy/FreePointsScript.h"

#include "core/GameEvents.h"
#include "core/Instance.h"
#include "core/PlayerInfo.h"
#include "core/Sounds.h"
#include "economy/AdsManager.h"
#include "economy/Formats.h"
#include "economy/Wallet.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Text.h"
#include "social/FacebookScript.h"
#include "social/Profile.h"

namespace zarvello {

FreePointsScript* FreePointsScript::instance = nullptr;

namespace {

// Missing preferences read as 0, the same as a key that was never stored, so callers see "not done
// yet" in both cases.
int storedInt(std::string_view key) {
    platform::Prefs* prefs = PlayerInfo::prefs();
    return prefs ? prefs->getInt(key, 0) : 0;
}
void storeInt(std::string_view key, int value) {
    if (platform::Prefs* prefs = PlayerInfo::prefs())
        prefs->setInt(key, value);
}
// Accepts null, so a panel built without one of its optional objects still runs the rest of a
// reward step.
void setShown(platform::GameObject* object, bool shown) {
    if (object)
        object->setActive(shown);
}
// A reward animation plays once each time it is shown and then hides itself. One still playing
// when the same reward is paid again is hidden first, so that this showing starts it over.
void showAnew(platform::GameObject* animation) {
    setShown(animation, false);
    setShown(animation, true);
}

} // namespace

void FreePointsScript::onCreate() {
    core::publishInstance(instance, this);
    // Must come before the late connection payment at the end of this method: that payment shows
    // connectFacebookAnimation, and hiding the animations afterwards would remove it again.
    for (auto* animation : {dailyBonusAnimation, watchVideoAnimation, connectFacebookAnimation,
                            shareFacebookAnimation, inviteFacebookAnimation})
        setShown(animation, false);
    platform::EventHub& hub = engine().events();
    // These connections last until onDestroy() and are not dropped on disabling, so a closed panel
    // still pays for what the social account reports.
    m_onConnected = hub.subscribe(*this, &FreePointsScript::onSocialConnected);
    m_onShared = hub.subscribe(*this, &FreePointsScript::onSocialShared);
    m_onInvited = hub.subscribe(*this, &FreePointsScript::onSocialInvited);
    // A connection completed where no panel listened (another scene) is paid now, once.
    if (storedInt(FB_CONNECT_KEY) == 1 && storedInt(REWARD_RECEIVED_KEY) == 0)
        recieveFBConnectBonus();
}

void FreePointsScript::onEnable() {
    // Read again each time the panel is enabled; only a stored 1 hides the connect buttons.
    showConnectButtons(storedInt(FB_CONNECT_KEY) != 1);
}

void FreePointsScript::onDestroy() {
    m_onConnected.disconnect();
    m_onShared.disconnect();
    m_onInvited.disconnect();
    core::retractInstance(instance, this);
}

void FreePointsScript::showConnectButtons(bool shown) {
    for (auto* object : ConnectFB)
        setShown(object, shown);
}

// ---- daily bonus ----------------------------------------------------------------------------------

bool FreePointsScript::isDailyBonusAvailable() {
    // Until the first collection is marked, the bonus is available and the stored date is not
    // looked at.
    if (storedInt(REWARDED_FIRST_TIME_KEY) != 1)
        return true;
    platform::LocalDateTime now = engine().clock().now();
    auto stored = platform::LocalDateTime::parse(PlayerInfo::dailyRewarded, PlayerInfo::dailyRewardedFormat);
    if (!stored) {
        // A damaged record is read as a collection this minute and written back so, which neither
        // pays again at once nor keeps the bonus away for more than a day.
        platform::debugLog("FreePointsScript: the stored daily bonus time \"" + PlayerInfo::dailyRewarded +
                           "\" is damaged; counting 24 hours from now");
        PlayerInfo::dailyRewarded = now.format(PlayerInfo::dailyRewardedFormat);
        PlayerInfo::SaveValues();
        return false;
    }
    // Collected at 10:00, the bonus is back from 10:00:00 the next day: 86400 seconds have then
    // passed and remaining() gives nullopt.
    return !economy::DailyWait::remaining(*stored, now).has_value();
}

void FreePointsScript::CheckDailyTimer() {
    if (!isDailyBonusAvailable()) {
        // There is a record to read here: isDailyBonusAvailable() returned false, so the text
        // either parsed there or was just replaced with the current time in this format.
        auto stored =
            platform::LocalDateTime::parse(PlayerInfo::dailyRewarded, PlayerInfo::dailyRewardedFormat);
        auto left = economy::DailyWait::remaining(*stored, engine().clock().now());
        setShown(notifyImage, false);
        setShown(dailyBonusCollectButton, false);
        if (dailyBonusCollectText) {
            // Switched on again because the branch for an available bonus switches this object
            // off.
            dailyBonusCollectText->gameObject().setActive(true);
            dailyBonusCollectText->text = "Next Available In\n" + economy::DailyWait::countdown(*left);
        }
        return;
    }
    setShown(notifyImage, true);
    setShown(dailyBonusCollectButton, true);
    if (dailyBonusCollectText)
        dailyBonusCollectText->gameObject().setActive(false);
}

// The button shows only while the bonus is available, but two presses can land in one frame
// before the countdown hides it: the second one pays nothing.
void FreePointsScript::recieveDailyBonus() {
    if (!isDailyBonusAvailable())
        return;
    // From here on the stored date decides availability, so this mark and the new date have to be
    // set together.
    storeInt(REWARDED_FIRST_TIME_KEY, 1);
    // The format drops the seconds, so going back 59 of them usually stores the previous minute. A
    // collection at 10:00:30 becomes 09:59:31 and is stored as 09:59, which starts the countdown
    // at "23h 59m"; only at 10:00:59 is 10:00 itself stored.
    PlayerInfo::dailyRewarded =
        engine().clock().now().plusSeconds(-59).format(PlayerInfo::dailyRewardedFormat);
    // The wallet's one save writes the collection time with the gems.
    paid(economy::gems(PlayerInfo::dailyBonusReward), dailyBonusAnimation, false);
}

// ---- rewarded video -------------------------------------------------------------------------------

void FreePointsScript::requestWatchVideoBonus() {
    if (AdsManager::instance && AdsManager::instance->isVidraAdReady()) {
        // Set before the video is shown, so the flag already stands when a result arrives;
        // AdsManager pays a finished video only if it finds it set.
        AdsManager::rewardPlayer = true;
        AdsManager::instance->showNonSkipableVideoAdd();
        return;
    }
    // With no video to show, the error text takes the button's place until waitForMessage() swaps
    // them back after noVideoMessageSeconds.
    setShown(watchVideoButtonGO, false);
    setShown(watchVideoErrorTextGO, true);
    startRoutine(waitForMessage());
}

platform::Routine FreePointsScript::waitForMessage() {
    co_await platform::WaitSeconds{noVideoMessageSeconds};
    setShown(watchVideoButtonGO, true);
    setShown(watchVideoErrorTextGO, false);
}

void FreePointsScript::recieveWatchVideoBonus() {
    // Checks nothing itself: every call pays. The guard against a second payment is
    // AdsManager::rewardPlayer, cleared before this is called from there.
    paid(economy::coins(PlayerInfo::watchVideoReward), watchVideoAnimation, false);
}

// ---- social bonuses -------------------------------------------------------------------------------

void FreePointsScript::askSocialAccount(void (FacebookScript::*operation)(), std::string_view name) {
    // Sounds before the account is looked up, so the press is heard even when there is no account.
    // Nothing is paid here; the reward follows when the account reports back.
    core::clickSound();
    if (FacebookScript* account = FacebookScript::instance)
        (account->*operation)();
    else
        platform::debugLog("FreePointsScript: no social account to ask for " + std::string(name));
}

void FreePointsScript::requestFBConnectBonus() {
    askSocialAccount(&FacebookScript::CollectConnectBonus, "CollectConnectBonus");
}
void FreePointsScript::requestFBShareBonus() {
    askSocialAccount(&FacebookScript::CollectShareBonus, "CollectShareBonus");
}
void FreePointsScript::requestFBInviteFriendBonus() {
    askSocialAccount(&FacebookScript::InviteAFriendBonus, "InviteAFriendBonus");
}

void FreePointsScript::recieveFBConnectBonus() {
    platform::debugLog("FB Connected");
    storeInt(FB_CONNECT_KEY, 1);
    // The profile boxes redraw with the connected account's name and picture.
    Profile::isFBConnected = true;
    // Pays once per stored record. A later reconnection finds 1 here and skips the payment, but
    // still hides the connect buttons and shows the bonus screen below.
    if (storedInt(REWARD_RECEIVED_KEY) == 0) {
        // Marked before paying, so a further call made during the payment would find the bonus
        // already taken.
        storeInt(REWARD_RECEIVED_KEY, 1);
        paid(economy::coins(PlayerInfo::connectFacebookReward), connectFacebookAnimation, false);
    }
    showConnectButtons(false);
    setShown(bonusCoinsScreen, true);
}

void FreePointsScript::onSocialShared(const SocialShared& shared) {
    // Shares not made for the bonus raise the same event and must not be paid.
    if (shared.isBonusShare)
        recieveFBShareBonus();
}

void FreePointsScript::recieveFBShareBonus() {
    paid(economy::coins(PlayerInfo::shareOnFacebookReward), shareFacebookAnimation, true);
}

// Like the share bonus, this keeps no stored mark, so each reported invitation pays again, unlike
// the connect bonus.
void FreePointsScript::recieveFBInviteFriendBonus() {
    paid(economy::gems(PlayerInfo::inviteAaFriendReward), inviteFacebookAnimation, true);
}

void FreePointsScript::paid(economy::Amount reward, platform::GameObject* animation, bool announce) {
    core::playSound([](SoundController& s) { s.PlayCashSound(); });
    showAnew(animation);
    // The award makes the wallet publish BalancesChanged, which is how the balance counters learn
    // of the payment; nothing here updates them directly.
    economy::Wallet(engine().events()).award(reward);
    // The connect bonus passes false because its caller shows the screen itself, paid or not.
    if (announce)
        setShown(bonusCoinsScreen, true);
}

const platform::ClassInfo& FreePointsScript::table() {
    using F = FreePointsScript;
    // Built on the first call and shared by all later ones, since it is a function-local static.
    static const platform::ClassInfo info =
        platform::Reflect<F>("FreePointsScript")
            .staticField("instance", &F::instance)
            .field("dailyBonusAnimation", &F::dailyBonusAnimation)
            .field("watchVideoAnimation", &F::watchVideoAnimation)
            .field("connectFacebookAnimation", &F::connectFacebookAnimation)
            .field("shareFacebookAnimation", &F::shareFacebookAnimation)
            .field("inviteFacebookAnimation", &F::inviteFacebookAnimation)
            .field("watchVideoButtonGO", &F::watchVideoButtonGO)
            .field("watchVideoErrorTextGO", &F::watchVideoErrorTextGO)
            .field("ConnectFB", &F::ConnectFB)
            .field("dailyBonusCollectButton", &F::dailyBonusCollectButton)
            .field("dailyBonusCollectText", &F::dailyBonusCollectText)
            .field("notifyImage", &F::notifyImage)
            .field("bonusCoinsScreen", &F::bonusCoinsScreen)
            .op("CheckDailyTimer", &F::CheckDailyTimer)
            .op("isDailyBonusAvailable", &F::isDailyBonusAvailable)
            .op("recieveDailyBonus", &F::recieveDailyBonus)
            .op("requestWatchVideoBonus", &F::requestWatchVideoBonus)
            .op("recieveWatchVideoBonus", &F::recieveWatchVideoBonus)
            .op("requestFBConnectBonus", &F::requestFBConnectBonus)
            .op("recieveFBConnectBonus", &F::recieveFBConnectBonus)
            .op("requestFBShareBonus", &F::requestFBShareBonus)
            .op("recieveFBShareBonus", &F::recieveFBShareBonus)
            .op("requestFBInviteFriendBonus", &F::requestFBInviteFriendBonus)
            .op("recieveFBInviteFriendBonus", &F::recieveFBInviteFriendBonus)
            .build();
    return info;
}

} // namespace zarvello
