#pragma once
// The advertising SDKs as the game sees them: one banner and full-screen interstitials from the
// banner network, and named video placements ("rewardedVideo", "video") from the video network,
// each video ending Finished, Skipped or Failed. Loading happens in the background; the game asks
// whether an interstitial is loaded or a video is ready, as the SDKs themselves are used.
//
// A video's result runs once on the main thread, in the engine's completion step, unless the
// requester's PendingCall was cancelled first (a coordinator destroyed with its scene is never
// called back).
//
// Thread safety: main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/PendingCall.h"

namespace platform {

enum class VideoResult { Finished, Skipped, Failed };

std::string_view videoResultName(VideoResult result); // "Finished", "Skipped", "Failed"

enum class BannerPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

struct BannerDef {
    std::string unitId;
    int width = 320, height = 50; // the standard banner, in density-independent pixels
    BannerPosition position = BannerPosition::TopRight;
};

class AdsSdk {
  public:
    using VideoCallback = std::function<void(VideoResult)>;

    virtual ~AdsSdk() = default;

    // Banner: one at a time; a new request replaces the old one. It is shown as soon as it loads
    // unless hidden.
    virtual void requestBanner(const BannerDef& banner) = 0;
    virtual void showBanner() = 0;
    virtual void hideBanner() = 0;
    virtual void destroyBanner() = 0;
    virtual bool isBannerVisible() const = 0;

    // Interstitial: requested, loaded in the background, shown once, then gone.
    virtual void requestInterstitial(const std::string& unitId) = 0;
    virtual bool isInterstitialLoaded() const = 0;
    // Shows the loaded interstitial; false (and nothing shown) when none is loaded.
    virtual bool showInterstitial() = 0;
    virtual void destroyInterstitial() = 0;

    // Video network.
    virtual void initialiseVideo(const std::string& gameId, bool testMode) = 0;
    // Whether a video of `placement` can be shown now; empty: any placement.
    virtual bool isVideoReady(const std::string& placement = {}) const = 0;
    // Shows the placement; `done` gets its result. A placement that is not ready fails.
    [[nodiscard]] virtual PendingCall showVideo(const std::string& placement, VideoCallback done) = 0;

    virtual std::string_view backendName() const = 0;
};

} // namespace platform
