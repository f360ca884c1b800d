/*
 * Exercises the main-thread queue and the null social, ads and geo-IP services that share one
 * engine. Posted work and service answers wait until engine.tick runs a frame, so the tests start
 * something, check that nothing has happened yet, tick, and compare what was collected. The
 * handles returned by the services decide whether an answer still arrives, and the last test
 * follows them through replacing, moving, detaching and outliving.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/NullAdsSdk.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/geoip/NullGeoIpService.h"
#include "platform/social/NullSocialSdk.h"

using namespace platform;

namespace {

constexpr float frame = 1.0f / 60.0f;

// The engine is declared first, so it is built before the services that refer to it and destroyed
// after them. Every test gets a fresh set.
struct ServicesFixture : testing::Test {
    Engine engine;
    NullSocialSdk social{engine};
    NullAdsSdk ads{engine};
    NullGeoIpService geoip{engine};
};

} // namespace

// The pump rule: work posted from any thread runs on the main thread in the next frame, in order;
// work posted while the queue drains waits for the frame after.
TEST(MainThreadQueue, RunsPostedWorkInTheNextFrameInOrder) {
    Engine engine;
    MainThreadQueue queue(engine);
    std::vector<std::string> ran;
    // The worker only posts; the tasks themselves run inside tick on the main thread, so ran needs
    // no lock.
    std::thread worker([&] {
        queue.post([&] { ran.push_back("first"); });
        queue.post([&] {
            ran.push_back("second");
            queue.post([&] { ran.push_back("posted while draining"); });
        });
    });
    // Both posts must be finished before the tick, or the first frame could miss one of them.
    worker.join();
    EXPECT_TRUE(ran.empty());
    engine.tick(frame);
    // This frame runs the two tasks that were waiting when it began. The third was posted by the
    // second task and brings the size to 3 only in the next frame.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    engine.tick(frame);
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran.back(), "posted while draining");
}

// Either may go first; work left in a destroyed queue never runs.
TEST(MainThreadQueue, QueueAndEngineMayBeDestroyedInEitherOrder) {
    bool ran = false;
    {
        // Held by pointer so that it can be destroyed while the queue, declared after it, is still
        // alive.
        auto engine = std::make_unique<Engine>();
        MainThreadQueue queue(*engine);
        queue.post([&] { ran = true; });
        engine.reset();
        EXPECT_FALSE(queue.isAttached());
        EXPECT_EQ(queue.drain(), 1u); // a direct drain still works; nothing dangles
    }
    // The direct drain above set the flag. It is cleared for the opposite order, where the queue
    // goes first with its task still waiting.
    ran = false;
    Engine engine;
    {
        MainThreadQueue queue(engine);
        queue.post([&] { ran = true; });
    }
    engine.tick(frame);
    EXPECT_FALSE(ran);
}

// Every null service answers one frame later, through the pump, with its failure; a cancelled
// call is never answered.
TEST_F(ServicesFixture, NullServicesAnswerOneFrameLaterWithTheirFailure) {
    std::vector<std::string> answers;
    struct Case {
        const char* what;
        // Starts one call that appends its answer to the given vector. The callback keeps a
        // reference, so the vector must outlive the call.
        std::function<PendingCall(std::vector<std::string>&)> start;
    };
    // Each answer becomes one tagged line holding the error and any payload. A failed login has no
    // token and so ends in a bare colon, while a graph failure that carried a dictionary would end
    // in ":dict" and fail the comparison.
    const Case cases[] = {
        {"login",
         [&](auto& out) {
             return social.logIn({"public_profile", "email"}, [&out](const SocialLoginResult& r) {
                 out.push_back("login:" + r.error + ":" + r.accessToken);
             });
         }},
        {"graph",
         [&](auto& out) {
             return social.graphRequest(
                 "/me?fields=id,first_name,email", "GET", [&out](const SocialResult& r) {
                     out.push_back(std::string("graph:") + r.error + (r.hasResultDictionary ? ":dict" : ""));
                 });
         }},
        {"share",
         [&](auto& out) {
             return social.shareLink({"https://zarvello.example/store", "Zarvello", "d", ""},
                                     [&out](const SocialResult& r) { out.push_back("share:" + r.error); });
         }},
        {"invite",
         [&](auto& out) {
             return social.appRequest({},
                                      [&out](const SocialResult& r) { out.push_back("invite:" + r.error); });
         }},
        {"video",
         [&](auto& out) {
             return ads.showVideo("rewardedVideo", [&out](VideoResult r) {
                 out.push_back("video:" + std::string(videoResultName(r)));
             });
         }},
        {"geoip",
         [&](auto& out) {
             return geoip.lookupCountry(
                 [&out](const GeoIpAnswer& a) { out.push_back("geoip:" + a.error + ":" + a.countryCode); });
         }},
    };
    const std::string socialOff(NullSocialSdk::errorText);
    // Listed in the order of the cases, because answers arrive in the order the calls were made.
    const std::vector<std::string> expected = {
        "login:" + socialOff + ":",
        "graph:" + socialOff,
        "share:" + socialOff,
        "invite:" + socialOff,
        "video:Failed",
        "geoip:" + std::string(NullGeoIpService::errorText) + ":",
    };
    // Each case is started twice, once to be held and once to be cancelled. Twelve calls therefore
    // leave six answers, and a cancel without effect would show up as a duplicate line.
    std::vector<PendingCall> held, cancelled;
    for (const Case& c : cases) {
        held.push_back(c.start(answers));
        cancelled.push_back(c.start(answers));
    }
    for (PendingCall& call : cancelled)
        call.cancel();
    EXPECT_TRUE(answers.empty()) << "answered before any frame ran";
    engine.tick(frame);
    EXPECT_EQ(answers, expected);
    for (const PendingCall& call : held)
        EXPECT_TRUE(call.isDone());
}

// Initialising succeeds even here, but also one frame late: the callback and isInitialised both
// change with the tick. Login state, token and user id stay empty afterwards.
TEST_F(ServicesFixture, NullSocialInitialisesButNobodyLogsIn) {
    bool initialised = false;
    PendingCall call = social.initialise([&] { initialised = true; });
    EXPECT_FALSE(social.isInitialised());
    engine.tick(frame);
    EXPECT_TRUE(initialised);
    EXPECT_TRUE(social.isInitialised());
    EXPECT_FALSE(social.isLoggedIn());
    EXPECT_EQ(social.accessToken(), "");
    EXPECT_EQ(social.userId(), "");
}

// Nothing loads: no interstitial to show, no video ready; the banner only follows show and hide
// once it was requested.
TEST_F(ServicesFixture, NullAdsLoadNothingAndRecordTheCalls) {
    // Shown before any request, so the banner stays hidden, yet the call is recorded and opens the
    // list compared at the end.
    ads.showBanner();
    EXPECT_FALSE(ads.isBannerVisible()) << "no banner was requested";
    ads.requestBanner({"unit-1"});
    ads.showBanner();
    EXPECT_TRUE(ads.isBannerVisible());
    ads.hideBanner();
    EXPECT_FALSE(ads.isBannerVisible());
    ads.requestInterstitial("unit-2");
    EXPECT_FALSE(ads.isInterstitialLoaded());
    EXPECT_FALSE(ads.showInterstitial());
    ads.initialiseVideo("game-3", false);
    EXPECT_FALSE(ads.isVideoReady());
    EXPECT_FALSE(ads.isVideoReady("video"));
    // Refused calls such as showInterstitial are recorded too, while the questions about
    // visibility, loading and readiness leave no entry.
    EXPECT_EQ(ads.calls(), (std::vector<std::string>{"showBanner", "requestBanner:unit-1", "showBanner",
                                                     "hideBanner", "requestInterstitial:unit-2",
                                                     "showInterstitial", "initialiseVideo:game-3"}));
}

// Replacing a held call cancels the old one; a moved-from handle is inert; a detached call still
// answers; a handle may outlive its service.
TEST_F(ServicesFixture, PendingCallHandlesFollowTheirRequester) {
    std::vector<std::string> answers;
    // The tag is captured by value because the parameter is gone by the time the answer comes in a
    // later frame.
    auto lookup = [&](std::string tag) {
        return geoip.lookupCountry([&answers, tag](const GeoIpAnswer&) { answers.push_back(tag); });
    };
    PendingCall held = lookup("replaced");
    // The new lookup starts before the assignment drops the old handle, so both are briefly under
    // way, but only "replacement" is answered.
    held = lookup("replacement");
    PendingCall moved = std::move(held);
    held.cancel(); // the moved-from handle holds nothing
    // The temporary handle dies at the end of this statement; detaching first lets the lookup be
    // answered without it.
    lookup("detached").detach();
    engine.tick(frame);
    EXPECT_EQ(answers, (std::vector<std::string>{"replacement", "detached"}));
    // The result travels with the moved handle, while the emptied one reports neither success nor
    // completion.
    EXPECT_TRUE(moved.isDone());
    EXPECT_FALSE(held.isDone());

    PendingCall outliving;
    {
        // This service is destroyed with its lookup unanswered, while the engine lives on. The
        // next tick has nothing to deliver, so the handle stays pending.
        NullGeoIpService gone(engine);
        outliving = gone.lookupCountry([&](const GeoIpAnswer&) { answers.push_back("gone"); });
    }
    engine.tick(frame);
    EXPECT_TRUE(outliving.isPending()) << "never answered, and cancelling is still safe";
    outliving.cancel();
    // Still "replacement" and "detached"; "gone" was never added.
    EXPECT_EQ(answers.size(), 2u);
}
