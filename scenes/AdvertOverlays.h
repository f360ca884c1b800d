#pragma once
// The house adverts as the player sees them, drawn among the persistent objects so they lie over
// every scene: "/AdBanner" (the banner, in the top bar left of the clock, taking no touches),
// "/AdInterstitial" (a full-screen advert with a close button) and "/AdVideo" (an animated advert
// with a progress bar, a skip button once skipping is allowed and a close button at its end). The
// full-screen ones cover the screen with a layer that takes every touch.
//
// Thread safety: main thread only.

#include <functional>

#include "platform/ads/HouseAdsView.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace platform {
class Engine;
class GameObject;
class Image;
class Text;
} // namespace platform

namespace zarvello::ui {

// The banner's shade: shown over the banner while a screen dims the scene (ScreenDim).
class BannerShade final : public platform::Component {
  public:
    platform::GameObject* shade = nullptr;
    void lateUpdate() override;
    const platform::ClassInfo& reflection() const override;
};

class AdvertOverlays final : public platform::HouseAdsView {
  public:
    explicit AdvertOverlays(platform::Engine& engine) : m_engine(engine) {}
    ~AdvertOverlays() override;

    void setBanner(bool visible, const platform::BannerDef& banner, platform::HouseAd ad) override;
    void openInterstitial(platform::HouseAd ad, std::function<void()> closed) override;
    void openVideo(platform::HouseAd ad, const platform::HouseVideo& video, std::function<void()> skipped,
                   std::function<void()> closed) override;
    void setVideoProgress(double playedSeconds, bool canSkip, bool ended) override;
    void closeFullScreen() override;

  private:
    platform::GameObject& fullScreen(const char* name);

    platform::Engine& m_engine;
    platform::Ref<platform::GameObject> m_banner, m_interstitial, m_video;
    platform::Ref<platform::Image> m_bar;
    platform::Ref<platform::Text> m_count;
    platform::Ref<platform::GameObject> m_skip, m_close, m_picture;
    platform::HouseVideo m_shown;
};

} // namespace zarvello::ui
