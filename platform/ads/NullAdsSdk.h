#pragma once
// The null advertising SDKs: nothing is ever loaded or shown. Banner requests, shows and hides only
// record what was asked (isBannerVisible() follows show and hide once a banner was requested, so the
// coordinator's bookkeeping can be checked); no interstitial ever loads, so showInterstitial()
// returns false; no video is ever ready, and showVideo() ends Failed one frame later through the
// engine's completion step.
//
// Limits: no adverts, no network; the offline stand-in with house adverts is a different backend.
// Dependencies: none (platform/engine for the completion queue). Thread safety: main thread only.

#include <string>
#include <vector>

#include "platform/ads/AdsSdk.h"
#include "platform/engine/MainThreadQueue.h"

namespace platform {

class NullAdsSdk final : public AdsSdk {
  public:
    explicit NullAdsSdk(Engine& engine) : m_queue(engine) {}

    void requestBanner(const BannerDef& banner) override;
    void showBanner() override;
    void hideBanner() override;
    void destroyBanner() override;
    bool isBannerVisible() const override { return m_bannerVisible; }

    void requestInterstitial(const std::string& unitId) override;
    bool isInterstitialLoaded() const override { return false; }
    bool showInterstitial() override;
    void destroyInterstitial() override {}

    void initialiseVideo(const std::string& gameId, bool testMode) override;
    bool isVideoReady(const std::string& placement = {}) const override { return false; }
    [[nodiscard]] PendingCall showVideo(const std::string& placement, VideoCallback done) override;

    std::string_view backendName() const override { return "null"; }

    // Test view: every call, in order ("requestBanner:<unit>", "showBanner", "showVideo:video", …).
    const std::vector<std::string>& calls() const { return m_calls; }

  private:
    MainThreadQueue m_queue;
    std::vector<std::string> m_calls;
    bool m_hasBanner = false;
    bool m_bannerVisible = false;
};

} // namespace platform
