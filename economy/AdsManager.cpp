/*
 * Turns requests for adverts into calls on the advertising SDK, and video results into a reward or
 * a follow-up interstitial. Requests arrive through the event hub while the component is enabled,
 * or directly through `instance`. Interstitials run on two flags: interStitialCheck permits one
 * show attempt, which clears it and sets interstitialRequestCheck, and update() then requests the
 * next advert. Without an SDK adsScript stays null and the methods that need it return early.
 */
#include "economy/AdsManager.h"

#include "core/GameEvents.h"
#include "core/Instance.h"
#include "core/ProductInfo.h"
#include "economy/FreePointsScript.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace zarvello {

AdsManager* AdsManager::instance = nullptr;
bool AdsManager::rewardPlayer = false;

namespace {
constexpr const char* rewardedPlacement = "rewardedVideo";
constexpr const char* skippablePlacement = "video";
} // namespace

platform::BannerDef AdsManager::bannerDef() {
    return {.unitId = ProductInfo::bannerID, .position = platform::BannerPosition::TopRight};
}

void AdsManager::onCreate() {
    // Published before the SDK check, so `instance` is set even in a scene without adverts;
    // callers reach an object whose methods test adsScript themselves.
    core::publishInstance(instance, this);
    adsScript = engine().services().ads;
    if (!adsScript) {
        platform::debugLog("AdsManager: no advertising SDK; no adverts in this scene");
        return;
    }
    adsScript->requestBanner(bannerDef());
    // Goes to the SDK directly: bannerPending starts true, meaning hidden, so this class's own
    // hideBanner() would return without doing anything.
    adsScript->hideBanner();
    adsScript->requestInterstitial(ProductInfo::interstitialID);
    adsScript->initialiseVideo(ProductInfo::videoGameIdAndroid, false);
}

void AdsManager::onEnable() {
    m_onBanner = engine().events().subscribe(*this, &AdsManager::onBannerWanted);
    m_onVideo = engine().events().subscribe(*this, &AdsManager::onSkippableVideoWanted);
}

void AdsManager::onDisable() {
    m_onBanner.disconnect();
    m_onVideo.disconnect();
}

void AdsManager::onStart() {
    engine().time().setTimeScale(1);
}

// After each show attempt exactly one new interstitial is requested, once the old one is gone.
void AdsManager::update() {
    // interstitialRequestCheck limits this to one request per show attempt; without it a request
    // would go out on every frame until an interstitial had loaded.
    if (!adsScript || interStitialCheck || adsScript->isInterstitialLoaded() || !interstitialRequestCheck)
        return;
    adsScript->requestInterstitial(ProductInfo::interstitialID);
    interstitialRequestCheck = false;
}

void AdsManager::onDestroy() {
    m_video.cancel();
    if (adsScript) {
        adsScript->destroyBanner();
        adsScript->destroyInterstitial();
    }
    core::retractInstance(instance, this);
}

void AdsManager::onBannerWanted(const BannerWanted& wanted) {
    if (wanted.isShown)
        showBanner();
    else
        hideBanner();
}

void AdsManager::showBanner() {
    // A true bannerPending means the banner is hidden, so a repeated wish to show it never reaches
    // the SDK. hideBanner() tests the opposite.
    if (!adsScript || !bannerPending)
        return;
    adsScript->showBanner();
    bannerPending = false;
}

void AdsManager::hideBanner() {
    if (!adsScript || bannerPending)
        return;
    adsScript->hideBanner();
    bannerPending = true;
}

void AdsManager::showInterstitial() {
    if (!adsScript || !interStitialCheck)
        return;
    if (!adsScript->showInterstitial())
        platform::debugLog("AdsManager: no interstitial loaded");
    // Both flags change whether or not an advert appeared, so a failed attempt also makes update()
    // request a new one.
    interStitialCheck = false;
    interstitialRequestCheck = true;
}

void AdsManager::fallBackOnInterstitial() {
    interStitialCheck = true;
    showInterstitial();
}

bool AdsManager::isVidraAdReady() const {
    return adsScript && adsScript->isVideoReady();
}

void AdsManager::showNonSkipableVideoAdd() {
    if (!isVidraAdReady())
        return;
    // The result can arrive after this component is gone. The lambda therefore holds a Ref instead
    // of `this`; get() then gives null and the result is dropped.
    platform::Ref<AdsManager> self(this);
    m_video = adsScript->showVideo(rewardedPlacement, [self](platform::VideoResult result) {
        if (AdsManager* ads = self.get())
            ads->HandleAdResult(static_cast<int>(result));
    });
}

void AdsManager::showSkipableVideoAdd() {
    if (!isVidraAdReady()) {
        fallBackOnInterstitial();
        return;
    }
    platform::Ref<AdsManager> self(this);
    m_video = adsScript->showVideo(skippablePlacement, [self](platform::VideoResult result) {
        if (AdsManager* ads = self.get())
            ads->HandleVidraSkipableAd(static_cast<int>(result));
    });
}

void AdsManager::HandleAdResult(int result) {
    platform::debugLog("AdsManager: rewarded video " +
                       std::string(platform::videoResultName(static_cast<platform::VideoResult>(result))));
    // A finished video that finds the flag already cleared returns from inside this block, without
    // another interstitial. Results other than Finished skip the block, pay nothing and go
    // straight to the interstitial.
    if (static_cast<platform::VideoResult>(result) == platform::VideoResult::Finished) {
        // Only the first report of a finished video finds the flag set.
        if (!rewardPlayer)
            return;
        rewardPlayer = false;
        if (FreePointsScript::instance)
            FreePointsScript::instance->recieveWatchVideoBonus();
        else
            platform::debugLog("AdsManager: a finished rewarded video with no free-rewards panel to pay it");
    }
    fallBackOnInterstitial();
}

// The result is not examined: this placement pays nothing, so however the video ended, an
// interstitial follows.
void AdsManager::HandleVidraSkipableAd(int result) {
    fallBackOnInterstitial();
}

const platform::ClassInfo& AdsManager::table() {
    static const platform::ClassInfo info =
        platform::Reflect<AdsManager>("AdsManager")
            .staticField("instance", &AdsManager::instance)
            .staticField("rewardPlayer", &AdsManager::rewardPlayer)
            .field("bannerPending", &AdsManager::bannerPending)
            .field("interStitialCheck", &AdsManager::interStitialCheck)
            .field("interstitialRequestCheck", &AdsManager::interstitialRequestCheck)
            .op("showBanner", &AdsManager::showBanner)
            .op("hideBanner", &AdsManager::hideBanner)
            .op("showInterstitial", &AdsManager::showInterstitial)
            .op("showNonSkipableVideoAdd", &AdsManager::showNonSkipableVideoAdd)
            .op("showSkipableVideoAdd", &AdsManager::showSkipableVideoAdd)
            .op("isVidraAdReady", &AdsManager::isVidraAdReady)
            .op("HandleAdResult", &AdsManager::HandleAdResult)
            .op("HandleVidraSkipableAd", &AdsManager::HandleVidraSkipableAd)
            .build();
    return info;
}

} // namespace zarvello
