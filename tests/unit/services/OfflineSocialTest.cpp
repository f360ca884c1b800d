// The offline social stand-in without the game: answers one frame later and never after a cancel,
// scripted answers in order with their delays, the session kept in the store, the drawn picture,
// and a requester's handle that outlives the stand-in.
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/social/OfflineSocialSdk.h"

using namespace platform;

namespace {

constexpr float frameTime = 1.0f / 60.0f;

// Dialogs that remember what was asked and answer when the test says.
struct FakeDialogs final : SocialDialogs {
    // An empty callback also tells the tests that no such dialog was shown. Neither calling nor
    // closing clears it, so a test can still answer a dialog after its request was cancelled.
    LoginDone login;
    InviteDone invite;
    int closes = 0;
    void showLogin(std::string, std::vector<std::string>, LoginDone done) override {
        login = std::move(done);
    }
    // Drops its callback, so a share opened through these dialogs gets no answer.
    void showShare(SocialShareDef, std::string, ShareDone) override {}
    void showInvite(std::string, std::vector<SocialFriend>, int, std::string, InviteDone done) override {
        invite = std::move(done);
    }
    void close() override { ++closes; }
};

struct OfflineSocial : testing::Test {
    Engine engine;
    MemoryPrefs prefs;
    FakeDialogs dialogs;
    // Declared last and so destroyed first: the engine, the store and the dialogs it was given
    // pointers or references to are still there when it goes.
    std::unique_ptr<OfflineSocialSdk> sdk = std::make_unique<OfflineSocialSdk>(engine, &prefs, nullptr);
    void SetUp() override { sdk->setDialogs(&dialogs); }
};

} // namespace

TEST_F(OfflineSocial, ALoginAnswersInALaterFrameAndNotAfterACancel) {
    int answers = 0;
    PendingCall call = sdk->logIn({"public_profile"}, [&](const SocialLoginResult&) { ++answers; });
    // The dialog is asked for inside logIn itself, with no tick in between. The answer is what
    // waits for a frame.
    ASSERT_TRUE(dialogs.login);
    dialogs.login(true, "Ada");
    EXPECT_EQ(answers, 0) << "never inside the dialog's own call";
    engine.tick(frameTime);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(sdk->isLoggedIn());
    EXPECT_EQ(prefs.getString(OfflineSocialSdk::sessionKey, ""), "Ada");
    EXPECT_EQ(sdk->userId(), OfflineSocialSdk::idOf("Ada"));

    sdk->logOut();
    // The fallback differs from the one above on purpose: getting "gone" back shows that the key
    // was removed, where a stored empty string would come back as "".
    EXPECT_EQ(prefs.getString(OfflineSocialSdk::sessionKey, "gone"), "gone");
    PendingCall second = sdk->logIn({}, [&](const SocialLoginResult&) { ++answers; });
    second.cancel();
    EXPECT_EQ(dialogs.closes, 1) << "a cancelled login takes its dialog away";
    // The dialog answers although its request was cancelled. The late answer must neither reach
    // the callback, which leaves answers at 1, nor log the player in.
    dialogs.login(true, "Ada");
    engine.tick(frameTime);
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(sdk->isLoggedIn());
}

TEST_F(OfflineSocial, ScriptedAnswersComeInOrderAfterTheirDelays) {
    OfflineSocialSdk::Scripted fail, accept;
    fail.answer = OfflineSocialSdk::Scripted::Answer::Fail;
    fail.error = "down";
    accept.name = "Lin";
    // Measured in engine time, so the test passes the second by ticking and does not really wait.
    accept.delaySeconds = 1.0;
    sdk->script(fail);
    sdk->script(accept);
    std::vector<std::string> seen;
    auto record = [&](const SocialLoginResult& r) {
        seen.push_back(r.ok() ? "ok " + r.userId : "error " + r.error);
    };
    PendingCall first = sdk->logIn({}, record);
    PendingCall second = sdk->logIn({}, record);
    engine.tick(frameTime);
    EXPECT_EQ(seen, std::vector<std::string>{"error down"});
    // With the tick above this makes 31 frames, about 0.52 s, which is short of the 1 s delay. The
    // 40 below bring it to 71 frames, about 1.18 s, and past it.
    for (int i = 0; i < 30; ++i)
        engine.tick(frameTime);
    EXPECT_EQ(seen.size(), 1u) << "half the delay";
    for (int i = 0; i < 40; ++i)
        engine.tick(frameTime);
    // Stops the test here if the second answer is missing, since the next line reads seen[1].
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "ok " + OfflineSocialSdk::idOf("Lin"));
    EXPECT_FALSE(dialogs.login) << "scripted answers show no dialog";
}

TEST_F(OfflineSocial, TheSessionSurvivesARestartAndTheSilentLoginAsksNothing) {
    // Stored before `next` is built, as a session left by an earlier run would be.
    prefs.setString(OfflineSocialSdk::sessionKey, "Ada");
    OfflineSocialSdk next(engine, &prefs, nullptr);
    next.setDialogs(&dialogs);
    EXPECT_TRUE(next.isLoggedIn());
    bool ok = false;
    PendingCall call = next.logIn({}, [&](const SocialLoginResult& r) { ok = r.ok(); });
    engine.tick(frameTime);
    // The login succeeds from the stored session in a single tick. The empty dialogs.login below
    // shows that the player was not asked.
    EXPECT_TRUE(ok);
    EXPECT_FALSE(dialogs.login);
}

TEST_F(OfflineSocial, AHandleOutlivingTheStandInCancelsNothing) {
    SocialAppRequestDef request;
    request.message = "hi";
    // Any answer at all fails the test, including one delivered by the tick at the end.
    PendingCall invite = sdk->appRequest(request, [](const SocialResult&) { ADD_FAILURE(); });
    ASSERT_TRUE(dialogs.invite);
    sdk.reset();
    // Read after the reset, so that a close made during destruction is not counted against
    // cancel().
    int closes = dialogs.closes;
    invite.cancel(); // must not reach the stand-in that is gone
    EXPECT_EQ(dialogs.closes, closes);
    engine.tick(frameTime);
}

TEST(OfflineSocialPicture, IsDrawnTheSameForTheSameIdAndDiffersBetweenIds) {
    auto a = OfflineSocialSdk::generatedPicture("42", 64);
    auto b = OfflineSocialSdk::generatedPicture("42", 64);
    auto c = OfflineSocialSdk::generatedPicture("43", 64);
    ASSERT_TRUE(a && a->pixels);
    EXPECT_EQ(a->width, 64);
    // Compares the bytes and not the pointers: two separate calls must draw the same picture.
    EXPECT_EQ(*a->pixels, *b->pixels);
    // Neighbouring ids, "42" and "43", must already give different pictures.
    EXPECT_NE(*a->pixels, *c->pixels);
    // Every pixel opaque: the cache is a JPEG, which has no alpha.
    for (std::size_t i = 3; i < a->pixels->size(); i += 4)
        ASSERT_EQ((*a->pixels)[i], 255);
}
