#pragma once
// The one place through which the game shows adverts: a banner at the top right during levels,
// interstitials, the skippable "video" placement at natural breaks and the rewarded
// "rewardedVideo". One coordinator lives in each scene that shows adverts; `instance` is the one of
// the current scene. Requests reach it on the event hub (BannerWanted, SkippableVideoWanted) or,
// for the rewarded video, from the free rewards directly.
//
// When a video cannot be shown, or after one has ended, it falls back on an interstitial if one is
// loaded, and it requests a new interstitial by itself once the shown one is gone. It talks to the
// advertising SDKs only through engine services: ads.

#include "platform/ads/AdsSdk.h"
#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"
#include "platform/engine/PendingCall.h"

namespace zarvello {

struct BannerWanted;
struct SkippableVideoWanted;

class AdsManager final : public platform::Component {
  public:
    static AdsManager* instance;
    // Set by the free rewards just before a rewarded video; the next finished one pays the video
    // bonus and clears it, so a finished video reported twice pays once.
    static bool rewardPlayer;

    // The advertising SDKs (engine services: ads), taken in the creation step.
    platform::AdsSdk* adsScript = nullptr;
    bool bannerPending = true;
    bool interStitialCheck = false;
    bool interstitialRequestCheck = false;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onStart() override;
    void update() override;
    void onDestroy() override;

    void showBanner();
    void hideBanner();
    void showInterstitial();
    void showNonSkipableVideoAdd();
    void showSkipableVideoAdd();
    bool isVidraAdReady() const;
    // Video results (platform::VideoResult as a number, so buttons and the driver can call them).
    void HandleAdResult(int result);
    void HandleVidraSkipableAd(int result);

    // The ids in use (ProductInfo, from the settings).
    static platform::BannerDef bannerDef();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    void onBannerWanted(const BannerWanted& wanted);
    void onSkippableVideoWanted(const SkippableVideoWanted&) { showSkipableVideoAdd(); }
    void fallBackOnInterstitial();

    platform::PendingCall m_video;
    platform::ScopedConnection m_onBanner, m_onVideo;
};

} // namespace zarvello
