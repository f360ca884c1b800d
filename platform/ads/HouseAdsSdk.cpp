/*
 * Simulates an advert network with countdowns in place of real loading: a pump calls tick() with
 * unscaled frame time, which runs down the load delays, advances the video and releases scripted
 * results. Requests only set flags and timers, and what covers the screen changes through the
 * installed view, whose button presses come back as pressSkip() and pressClose(). Every video
 * result, including an immediate failure, goes through deliver() and the completion queue, so a
 * requester is not called back from inside showVideo().
 */
#include "platform/ads/HouseAdsSdk.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform {

namespace {
constexpr double bannerLoadSeconds = 0.5;
constexpr const char* rewardedPlacement = "rewardedVideo";
} // namespace

HouseAdsSdk::HouseAdsSdk(Engine& engine) : m_engine(engine), m_queue(engine) {
    m_pump = engine.addPump([this] { tick(m_engine.time().unscaledDeltaTime()); });
}

HouseAdsSdk::~HouseAdsSdk() {
    // The pump's lambda captures this, so it must not outlive the object.
    m_engine.removePump(m_pump);
    if (m_videoState)
        m_videoState->cancelled = true;
}

std::string HouseAdsSdk::showing() const {
    if (m_videoPlaying)
        return "video";
    return m_interstitialShowing ? "interstitial" : "none";
}

// ---- banner ---------------------------------------------------------------------------------------

void HouseAdsSdk::requestBanner(const BannerDef& banner) {
    m_banner = banner;
    m_bannerRequested = true;
    m_bannerShown = true;
    m_bannerLoaded = false;
    m_bannerLoadLeft = bannerLoadSeconds;
    updateBanner();
}

void HouseAdsSdk::showBanner() {
    // Counts only a change from hidden to shown; requestBanner() already sets the shown flag, so
    // showBanner() right after it adds nothing.
    if (!m_bannerShown && m_bannerRequested)
        ++m_record.bannersShown;
    m_bannerShown = true;
    updateBanner();
}

void HouseAdsSdk::hideBanner() {
    m_bannerShown = false;
    updateBanner();
}

void HouseAdsSdk::destroyBanner() {
    m_bannerRequested = m_bannerShown = m_bannerLoaded = false;
    updateBanner();
}

void HouseAdsSdk::updateBanner() {
    if (m_view)
        m_view->setBanner(isBannerVisible(), m_banner, HouseAd{0});
}

// ---- interstitial ---------------------------------------------------------------------------------

void HouseAdsSdk::requestInterstitial(const std::string&) {
    ++m_record.interstitialRequests;
    m_interstitialRequested = true;
    m_interstitialLoadLeft = loadSeconds;
}

bool HouseAdsSdk::isInterstitialLoaded() const {
    // A forced value wins outright, even with nothing requested or an interstitial already on
    // screen.
    if (interstitialOverride)
        return *interstitialOverride;
    return m_interstitialRequested && m_interstitialLoadLeft <= 0 && !m_interstitialShowing;
}

bool HouseAdsSdk::showInterstitial() {
    // The showing flag is tested again because the override can report loaded while one is still
    // up.
    if (!isInterstitialLoaded() || m_interstitialShowing || m_videoPlaying)
        return false;
    // Showing uses up the request, so without an override the next one needs requestInterstitial()
    // and a full load delay.
    m_interstitialRequested = false;
    ++m_record.interstitialsShown;
    if (!m_view)
        return true;
    m_interstitialShowing = true;
    // Interstitials and videos share this counter, so the adverts rotate 0, 1, 2, 0 across both
    // kinds.
    m_view->openInterstitial(HouseAd{m_nextAd++ % houseAdCount}, [this] { pressClose(); });
    return true;
}

void HouseAdsSdk::destroyInterstitial() {
    m_interstitialRequested = false;
    if (m_interstitialShowing && m_view)
        m_view->closeFullScreen();
    m_interstitialShowing = false;
}

// ---- video ----------------------------------------------------------------------------------------

void HouseAdsSdk::initialiseVideo(const std::string&, bool) {
    // A repeated call must not restart the load delay.
    if (m_videoInitialised)
        return;
    m_videoInitialised = true;
    m_videoLoadLeft = loadSeconds;
}

bool HouseAdsSdk::isVideoReady(const std::string&) const {
    if (videoReadyOverride)
        return *videoReadyOverride;
    return m_videoInitialised && !m_videoPlaying && m_videoLoadLeft <= 0;
}

PendingCall HouseAdsSdk::showVideo(const std::string& placement, VideoCallback done) {
    m_record.lastPlacement = placement;
    HouseAdsSdk* self = this;
    auto [call, state] = PendingCall::make();
    if (!isVideoReady(placement) || m_videoPlaying) {
        deliver(state, std::move(done), VideoResult::Failed, false);
        return std::move(call);
    }
    ++m_record.videosShown;
    m_videoLoadLeft = loadSeconds;
    if (!m_script.empty()) {
        Scripted next = m_script.front();
        m_script.pop_front();
        // Even a zero delay waits for the next tick(). The video never counts as playing, so
        // showing() is unaffected.
        m_timed.push_back({next.delaySeconds, state, std::move(done), next.result, next.reportTwice});
        return std::move(call);
    }
    if (!m_view) {
        deliver(state, std::move(done), VideoResult::Failed, false);
        return std::move(call);
    }
    m_videoPlaying = true;
    m_played = 0;
    // A negative value marks a video that can't be skipped; every placement other than the
    // rewarded one gets 3 seconds.
    m_video = {placement, videoSeconds, placement == rewardedPlacement ? -1.0 : skippableAfterSeconds};
    m_videoState = state;
    m_videoDone = std::move(done);
    // A requester that lets go of the call (its scene unloads) takes the video off the screen.
    state->onCancel = [self, state = state.get()] {
        // The handler holds a raw pointer because a shared one, stored inside the state itself,
        // would keep it alive forever. The comparison ignores a call whose video is no longer the
        // current one.
        if (self->m_videoState.get() == state) {
            self->m_videoPlaying = false;
            self->m_videoState = nullptr;
            self->m_videoDone = nullptr;
            if (self->m_view)
                self->m_view->closeFullScreen();
        }
    };
    m_view->openVideo(
        HouseAd{m_nextAd++ % houseAdCount}, m_video, [this] { pressSkip(); }, [this] { pressClose(); });
    m_view->setVideoProgress(0, false, false);
    return std::move(call);
}

bool HouseAdsSdk::pressSkip() {
    // The negative test is essential: with -1, the comparison 0 < -1 is false and would allow a
    // skip at once.
    if (!m_videoPlaying || m_video.skippableAfterSeconds < 0 || m_played < m_video.skippableAfterSeconds)
        return false;
    finishVideo(VideoResult::Skipped);
    return true;
}

bool HouseAdsSdk::pressClose() {
    if (m_interstitialShowing) {
        m_interstitialShowing = false;
        if (m_view)
            m_view->closeFullScreen();
        return true;
    }
    if (!m_videoPlaying || m_played < m_video.durationSeconds)
        return false;
    finishVideo(VideoResult::Finished);
    return true;
}

void HouseAdsSdk::finishVideo(VideoResult result) {
    m_videoPlaying = false;
    // Restarts the delay set in showVideo(), which has usually run out during play: 2 seconds of
    // loading against a 6 second video.
    m_videoLoadLeft = loadSeconds;
    if (m_view)
        m_view->closeFullScreen();
    auto state = std::exchange(m_videoState, nullptr);
    if (state)
        state->onCancel = nullptr;
    deliver(std::move(state), std::exchange(m_videoDone, nullptr), result, false);
}

void HouseAdsSdk::deliver(std::shared_ptr<PendingCall::State> state, VideoCallback done, VideoResult result,
                          bool twice) {
    if (!state)
        return;
    m_queue.post([this, state, done = std::move(done), result, twice] {
        // A call that can no longer complete is dropped here, neither recorded nor reported.
        if (!state->complete())
            return;
        ++m_record.results;
        m_record.lastResult = std::string(videoResultName(result));
        if (done)
            done(result);
        // The repeat bypasses complete(), which has already been used, and results still rises by
        // one only.
        if (twice && done)
            done(result);
    });
}

// A full-screen advert answers the back key as a real network's advert screen does: the key
// presses the way out that the advert shows (close, or skip once allowed) and otherwise does
// nothing; the game under it never sees the key while the advert is up.
void HouseAdsSdk::takeBackKey() {
    // The order matters: the key is taken only while an advert is up, otherwise it is left for the
    // game.
    if (showing() == "none" || !m_engine.input().takeKey("escape"))
        return;
    if (!pressClose())
        pressSkip();
}

void HouseAdsSdk::tick(double seconds) {
    takeBackKey();
    m_bannerLoadLeft -= seconds;
    m_interstitialLoadLeft -= seconds;
    m_videoLoadLeft -= seconds;
    if (m_bannerRequested && !m_bannerLoaded && m_bannerLoadLeft <= 0) {
        m_bannerLoaded = true;
        updateBanner();
    }
    if (m_videoPlaying) {
        // Clamping makes the played time land exactly on the duration, so the end tests here and
        // in pressClose() hold.
        m_played = std::min(m_played + seconds, m_video.durationSeconds);
        if (m_view)
            m_view->setVideoProgress(
                m_played, m_video.skippableAfterSeconds >= 0 && m_played >= m_video.skippableAfterSeconds,
                m_played >= m_video.durationSeconds);
    }
    for (std::size_t i = 0; i < m_timed.size();) {
        m_timed[i].left -= seconds;
        if (m_timed[i].left > 0) {
            ++i;
            continue;
        }
        // Moved out before the erase destroys the slot; i stays put because the next entry slides
        // into it.
        Timed due = std::move(m_timed[i]);
        m_timed.erase(m_timed.begin() + static_cast<std::ptrdiff_t>(i));
        deliver(std::move(due.state), std::move(due.done), due.result, due.twice);
    }
}

} // namespace platform
