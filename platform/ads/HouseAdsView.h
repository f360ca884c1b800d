#pragma once
// How the house-advert stand-in shows its adverts: the game draws them (scenes/AdvertOverlays)
// and installs the view with HouseAdsSdk::setView. The stand-in decides what is on screen and for
// how long; the view only draws it and reports the player's presses.
//
// Thread safety: main thread only.

#include <functional>
#include <string>

#include "platform/ads/AdsSdk.h"

namespace platform {

// One advert of the game itself: which of the house adverts (the view picks its picture and text
// from `index`).
struct HouseAd {
    int index = 0;
};

// A video on screen: its placement, how long it plays and when it may be skipped (negative: never).
struct HouseVideo {
    std::string placement;
    double durationSeconds = 6;
    double skippableAfterSeconds = -1;
};

class HouseAdsView {
  public:
    virtual ~HouseAdsView() = default;

    virtual void setBanner(bool visible, const BannerDef& banner, HouseAd ad) = 0;
    // A full-screen advert with a close button; `closed` once, when it is pressed.
    virtual void openInterstitial(HouseAd ad, std::function<void()> closed) = 0;
    // A video advert; `skipped` and `closed` are the skip and close buttons.
    virtual void openVideo(HouseAd ad, const HouseVideo& video, std::function<void()> skipped,
                           std::function<void()> closed) = 0;
    // Each frame of a video: seconds played, whether the skip button shows, whether it has ended
    // (the close button shows).
    virtual void setVideoProgress(double playedSeconds, bool canSkip, bool ended) = 0;
    // Takes the interstitial and the video away (the banner stays as set).
    virtual void closeFullScreen() = 0;
};

} // namespace platform
