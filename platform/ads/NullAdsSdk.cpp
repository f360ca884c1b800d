/*
 * Logs requests as text and keeps two flags for the banner, one for its existence and one for its
 * visibility. Videos fail through the completion queue, never inside showVideo(). The result names
 * used by the other backend are defined here too.
 */
#include "platform/ads/NullAdsSdk.h"

namespace platform {

std::string_view videoResultName(VideoResult result) {
    switch (result) {
    case VideoResult::Finished:
        return "Finished";
    case VideoResult::Skipped:
        return "Skipped";
    case VideoResult::Failed:
        // Leaving the switch gives "Failed" for this case and for a value outside the enumerators.
        break;
    }
    return "Failed";
}

void NullAdsSdk::requestBanner(const BannerDef& banner) {
    m_calls.push_back("requestBanner:" + banner.unitId);
    m_hasBanner = true;
    // A new request starts hidden, even when it replaces a visible banner, until showBanner() is
    // called.
    m_bannerVisible = false;
}

void NullAdsSdk::showBanner() {
    m_calls.emplace_back("showBanner");
    // Showing before a request, or after a destroy, leaves the banner invisible.
    m_bannerVisible = m_hasBanner;
}

void NullAdsSdk::hideBanner() {
    m_calls.emplace_back("hideBanner");
    m_bannerVisible = false;
}

void NullAdsSdk::destroyBanner() {
    m_calls.emplace_back("destroyBanner");
    m_hasBanner = m_bannerVisible = false;
}

void NullAdsSdk::requestInterstitial(const std::string& unitId) {
    m_calls.push_back("requestInterstitial:" + unitId);
}

bool NullAdsSdk::showInterstitial() {
    m_calls.emplace_back("showInterstitial");
    return false;
}

void NullAdsSdk::initialiseVideo(const std::string& gameId, bool testMode) {
    m_calls.push_back("initialiseVideo:" + gameId + (testMode ? ":test" : ""));
}

PendingCall NullAdsSdk::showVideo(const std::string& placement, VideoCallback done) {
    m_calls.push_back("showVideo:" + placement);
    auto [call, state] = PendingCall::make();
    m_queue.post([state = state, done = std::move(done)] {
        // The call is completed first, so it ends even when the callback is empty.
        if (state->complete() && done)
            done(VideoResult::Failed);
    });
    return std::move(call);
}

} // namespace platform
