// The house-advert stand-in on its own: readiness after the load delay, results one frame later and
// never after a cancel, skipping only where and when allowed, interstitials shown once, scripted
// results (reported twice when asked), and delays on unscaled time.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ads/HouseAdsSdk.h"
#include "platform/engine/Engine.h"

using platform::HouseAdsSdk;
using platform::VideoResult;

namespace {

// Records what the stand-in asks it to draw.
struct RecordingView final : platform::HouseAdsView {
    bool banner = false, interstitial = false, video = false, canSkip = false, ended = false;
    std::function<void()> skip, close;
    void setBanner(bool visible, const platform::BannerDef&, platform::HouseAd) override { banner = visible; }
    void openInterstitial(platform::HouseAd, std::function<void()> closed) override {
        interstitial = true;
        close = std::move(closed);
    }
    void openVideo(platform::HouseAd, const platform::HouseVideo&, std::function<void()> skipped,
                   std::function<void()> closed) override {
        video = true;
        skip = std::move(skipped);
        close = std::move(closed);
    }
    void setVideoProgress(double, bool skippable, bool end) override {
        canSkip = skippable;
        ended = end;
    }
    void closeFullScreen() override { interstitial = video = false; }
};

class HouseAds : public testing::Test {
  protected:
    platform::Engine engine;
    RecordingView view;
    HouseAdsSdk ads{engine};
    std::vector<VideoResult> results;

    void SetUp() override { ads.setView(&view); }
    void seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i)
            engine.tick(1.0f / 60);
    }
    platform::PendingCall show(const char* placement) {
        return ads.showVideo(placement, [this](VideoResult r) { results.push_back(r); });
    }
};

} // namespace

TEST_F(HouseAds, VideosAreReadyAfterTheLoadDelayAndPlayOnUnscaledTime) {
    ads.initialiseVideo("game", false);
    EXPECT_FALSE(ads.isVideoReady());
    seconds(1.9);
    EXPECT_FALSE(ads.isVideoReady());
    engine.time().setTimeScale(0.00001f); // a paused level: the advert still loads and plays
    seconds(0.2);
    EXPECT_TRUE(ads.isVideoReady());
    auto call = show("rewardedVideo");
    EXPECT_TRUE(view.video);
    EXPECT_FALSE(ads.isVideoReady()); // one at a time; the next one loads after this one
    seconds(HouseAdsSdk::videoSeconds + 0.1);
    EXPECT_TRUE(view.ended);
    EXPECT_FALSE(view.canSkip); // a rewarded video is never skippable
    EXPECT_TRUE(results.empty());
    view.close();
    EXPECT_TRUE(results.empty()); // a frame later, in the completion step
    seconds(1.0 / 60);
    EXPECT_EQ(results, std::vector<VideoResult>{VideoResult::Finished});
    seconds(2.1);
    EXPECT_TRUE(ads.isVideoReady());
}

TEST_F(HouseAds, SkippableVideoMaySkipOnlyAfterItsFirstSeconds) {
    ads.videoReadyOverride = true;
    auto call = show("video");
    seconds(HouseAdsSdk::skippableAfterSeconds - 0.5);
    EXPECT_FALSE(view.canSkip);
    EXPECT_FALSE(ads.pressSkip());
    EXPECT_FALSE(ads.pressClose()); // not at its end yet
    seconds(0.6);
    EXPECT_TRUE(view.canSkip);
    view.skip();
    seconds(1.0 / 60);
    EXPECT_EQ(results, std::vector<VideoResult>{VideoResult::Skipped});
    EXPECT_FALSE(view.video);
}

TEST_F(HouseAds, NotReadyFailsAndACancelledCallIsNeverAnswered) {
    auto failed = show("video");
    seconds(1.0 / 60);
    EXPECT_EQ(results, std::vector<VideoResult>{VideoResult::Failed});

    ads.videoReadyOverride = true;
    {
        auto gone = show("video");
        EXPECT_TRUE(view.video);
    } // the requester let go: the advert leaves the screen and never answers
    EXPECT_FALSE(view.video);
    seconds(HouseAdsSdk::videoSeconds + 1);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(HouseAds, ScriptedResultsEndTheNextVideosAndMayBeReportedTwice) {
    ads.videoReadyOverride = true;
    ads.script({VideoResult::Skipped, 0, false});
    ads.script({VideoResult::Finished, 0.5, true});
    auto first = show("rewardedVideo");
    EXPECT_FALSE(view.video);
    seconds(2.0 / 60);
    EXPECT_EQ(results, std::vector<VideoResult>{VideoResult::Skipped});
    auto second = show("rewardedVideo");
    seconds(0.4);
    EXPECT_EQ(results.size(), 1u);
    seconds(0.2);
    EXPECT_EQ(results,
              (std::vector<VideoResult>{VideoResult::Skipped, VideoResult::Finished, VideoResult::Finished}));
}

TEST_F(HouseAds, InterstitialLoadsShowsOnceAndIsGone) {
    EXPECT_FALSE(ads.showInterstitial()); // never requested
    ads.requestInterstitial("unit");
    EXPECT_FALSE(ads.isInterstitialLoaded());
    seconds(2.1);
    ASSERT_TRUE(ads.isInterstitialLoaded());
    EXPECT_TRUE(ads.showInterstitial());
    EXPECT_TRUE(view.interstitial);
    EXPECT_FALSE(ads.isInterstitialLoaded());
    EXPECT_FALSE(ads.showInterstitial());
    view.close();
    EXPECT_FALSE(view.interstitial);
    seconds(3);
    EXPECT_FALSE(ads.isInterstitialLoaded()); // gone until requested again
}

TEST_F(HouseAds, BannerShowsOnceLoadedAndWhileShown) {
    ads.requestBanner({.unitId = "banner"});
    ads.hideBanner();
    seconds(1);
    EXPECT_FALSE(view.banner);
    ads.showBanner();
    EXPECT_TRUE(view.banner);
    EXPECT_TRUE(ads.isBannerVisible());
    ads.destroyBanner();
    EXPECT_FALSE(view.banner);
}
