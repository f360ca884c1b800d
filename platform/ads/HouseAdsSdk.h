#pragma once
// The offline advert stand-in, the game's default advertising SDK: house adverts of the game
// itself, drawn in-game through a HouseAdsView. A banner shows at the top right once it has loaded
// and while shown; an interstitial loads after a delay, covers the screen until its close button
// is pressed, and is then gone; a video is ready after a delay, plays with a progress bar (the
// "video" placement may be skipped after a few seconds, "rewardedVideo" never) and ends Finished
// when closed after the end, Skipped when skipped; it is then loaded again. Delays run on unscaled
// time, so adverts play while a level is paused. While an interstitial or a video covers the
// screen the back key belongs to it: it closes an interstitial or an ended video, skips a video
// once skipping is allowed, and otherwise does nothing; the game under it never sees the key.
//
// Scripting (tests and the driver's {"cmd":"ads"}): readiness may be forced on or off, and results
// queued with script() end the next videos at once (after an optional delay) instead of playing
// them; a scripted result may be reported twice, as some networks report a finished video both
// when it ends and when it closes.
//
// Without a view, a video that is not scripted fails and an interstitial shows nothing.
//
// Dependencies: platform/engine (the completion queue and a pump). The engine must outlive it.
// Thread safety: main thread only.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdsSdk.h"
#include "platform/ads/HouseAdsView.h"
#include "platform/engine/MainThreadQueue.h"

namespace platform {

class Engine;

class HouseAdsSdk final : public AdsSdk {
  public:
    static constexpr double defaultLoadSeconds = 2.0;
    static constexpr double videoSeconds = 6.0;
    static constexpr double skippableAfterSeconds = 3.0;
    static constexpr int houseAdCount = 3;

    explicit HouseAdsSdk(Engine& engine);
    ~HouseAdsSdk() override;

    void setView(HouseAdsView* view) { m_view = view; }

    // ---- scripting ----
    struct Scripted {
        VideoResult result = VideoResult::Finished;
        double delaySeconds = 0;
        bool reportTwice = false;
    };
    void script(Scripted next) { m_script.push_back(next); }
    void clearScript() { m_script.clear(); }
    // Forced readiness; nullopt: follow the load delay.
    std::optional<bool> videoReadyOverride, interstitialOverride;
    double loadSeconds = defaultLoadSeconds;
    // The player's presses, as the view reports them (the driver presses through these too).
    bool pressSkip();
    bool pressClose();

    struct Record {
        int bannersShown = 0, interstitialsShown = 0, interstitialRequests = 0, videosShown = 0;
        int results = 0;
        std::string lastPlacement, lastResult;
    };
    const Record& record() const { return m_record; }
    // What covers the screen: "none", "interstitial" or "video".
    std::string showing() const;
    double videoPlayed() const { return m_played; }
    std::size_t scriptedLeft() const { return m_script.size(); }

    // ---- AdsSdk ----
    void requestBanner(const BannerDef& banner) override;
    void showBanner() override;
    void hideBanner() override;
    void destroyBanner() override;
    bool isBannerVisible() const override { return m_bannerRequested && m_bannerShown && m_bannerLoaded; }

    void requestInterstitial(const std::string& unitId) override;
    bool isInterstitialLoaded() const override;
    bool showInterstitial() override;
    void destroyInterstitial() override;

    void initialiseVideo(const std::string& gameId, bool testMode) override;
    bool isVideoReady(const std::string& placement = {}) const override;
    [[nodiscard]] PendingCall showVideo(const std::string& placement, VideoCallback done) override;

    std::string_view backendName() const override { return "house"; }

  private:
    void tick(double seconds);
    void takeBackKey();
    void updateBanner();
    void finishVideo(VideoResult result);
    void deliver(std::shared_ptr<PendingCall::State> state, VideoCallback done, VideoResult result,
                 bool twice);

    Engine& m_engine;
    MainThreadQueue m_queue;
    int m_pump = 0;
    HouseAdsView* m_view = nullptr;
    std::deque<Scripted> m_script;
    Record m_record;
    int m_nextAd = 0;

    BannerDef m_banner;
    bool m_bannerRequested = false, m_bannerShown = false, m_bannerLoaded = false;
    double m_bannerLoadLeft = 0;

    bool m_interstitialRequested = false, m_interstitialShowing = false;
    double m_interstitialLoadLeft = 0;

    bool m_videoInitialised = false;
    double m_videoLoadLeft = 0;
    bool m_videoPlaying = false;
    HouseVideo m_video;
    double m_played = 0;
    std::shared_ptr<PendingCall::State> m_videoState;
    VideoCallback m_videoDone;

    struct Timed {
        double left;
        std::shared_ptr<PendingCall::State> state;
        VideoCallback done;
        VideoResult result;
        bool twice;
    };
    std::vector<Timed> m_timed;
};

} // namespace platform
