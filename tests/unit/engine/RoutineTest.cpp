#include <gtest/gtest.h>

#include "Probe.h"
#include "platform/engine/EngineContext.h"
#include "platform/engine/Log.h"

using namespace platform;

namespace {
class Waiter : public Component {
  public:
    std::vector<long long> marks;
    Routine waitThenMark(double seconds) {
        co_await WaitSeconds{seconds};
        marks.push_back(engine().frameCount());
    }
    Routine child() {
        co_await NextFrame{};
        // Negated so that the child's marks can be told from the parent's.
        marks.push_back(-engine().frameCount());
    }
    Routine parent() {
        co_await child();
        co_await WaitSeconds{0.5};
        marks.push_back(engine().frameCount());
    }
    Routine immediate() {
        marks.push_back(0);
        co_return;
    }
};

struct Fixture {
    Engine engine;
    Waiter* waiter = nullptr;
    Fixture() {
        // The builder runs inside start(), so waiter is null until then.
        test::setScenes(engine,
                        {{"A", [this](Scene& s) { waiter = &s.create("w").addComponent<Waiter>(); }}});
        engine.start();
        engine.tick(test::frame);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.tick(test::frame);
    }
};
} // namespace

TEST(Routine, WaitSecondsEndsOnTheFrameWhereTheTimeIsReached) {
    Fixture f;
    long long started = f.engine.frameCount();
    f.waiter->startRoutine(f.waiter->waitThenMark(1.0));
    f.frames(70);
    ASSERT_EQ(f.waiter->marks.size(), 1u);
    // One second at 1/60 s a frame is 60 frames; the 70 frames run leave room to notice a late or
    // second mark.
    EXPECT_EQ(f.waiter->marks[0] - started, 60);
}

TEST(Routine, TimeScaleSlowsWaits) {
    Fixture f;
    f.engine.time().setTimeScale(0.00001f);
    f.waiter->startRoutine(f.waiter->waitThenMark(0.1));
    f.frames(600);
    // 600 frames are 10 s unscaled but only 0.0001 s scaled, far below the 0.1 s wait. At normal
    // speed the rest takes about 6 frames.
    EXPECT_TRUE(f.waiter->marks.empty());
    f.engine.time().setTimeScale(1);
    f.frames(7);
    EXPECT_EQ(f.waiter->marks.size(), 1u);
}

TEST(Routine, ChildRoutinesResumeTheirParent) {
    Fixture f;
    long long started = f.engine.frameCount();
    f.waiter->startRoutine(f.waiter->parent());
    f.frames(40);
    ASSERT_EQ(f.waiter->marks.size(), 2u);
    EXPECT_EQ(-f.waiter->marks[0], started + 1);
    // The parent goes on in the frame its child ends, started + 1, and its 0.5 s wait adds 30
    // frames.
    EXPECT_EQ(f.waiter->marks[1], started + 1 + 30);
}

TEST(Routine, RunsSynchronouslyToTheFirstWaitAndStopsWithItsObject) {
    Fixture f;
    f.waiter->startRoutine(f.waiter->immediate());
    // Checked before any tick: startRoutine itself ran the body to its end.
    EXPECT_EQ(f.waiter->marks, std::vector<long long>{0});
    EXPECT_TRUE(f.waiter->routines().empty());

    f.waiter->startRoutine(f.waiter->waitThenMark(0.1));
    f.waiter->gameObject().setActive(false);
    // Reactivating does not revive the routine; 20 frames would have covered its 6-frame wait.
    f.waiter->gameObject().setActive(true);
    f.frames(20);
    EXPECT_EQ(f.waiter->marks.size(), 1u); // the cancelled routine never marked
}

TEST(Routine, DestroyingTheOwnerFreesSuspendedFrames) {
    Fixture f;
    // Leaves two nested coroutines suspended, the parent waiting on its child.
    f.waiter->startRoutine(f.waiter->parent());
    f.waiter->gameObject().destroy();
    f.frames(2); // LeakSanitizer checks that the frames were freed
    EXPECT_EQ(f.engine.find("/w"), nullptr);
}

// Two devices in one process, each with an engine context of its own: a wait armed on one is
// measured on its own routine clock (however far the other device's frames have gone), and each
// context keeps its current engine and its log.
TEST(EngineContext, EachDeviceKeepsItsRoutineClockCurrentEngineAndLog) {
    EngineContext first, second;
    Log firstLog, secondLog;
    first.log = &firstLog;
    second.log = &secondLog;
    struct PutBack {
        EngineContext* process;
        ~PutBack() { useEngineContext(process); }
    } putBack{useEngineContext(&first)};
    {
        Fixture a;
        useEngineContext(&second);
        EXPECT_EQ(Engine::current(), nullptr) << "no engine has run in this context yet";
        {
            Fixture b;
            b.frames(120); // two seconds on the second device
            debugLog("second");
            EXPECT_EQ(Engine::current(), &b.engine);

            useEngineContext(&first);
            EXPECT_EQ(Engine::current(), &a.engine);
            debugLog("first");
            long long started = a.engine.frameCount();
            a.waiter->startRoutine(a.waiter->waitThenMark(1.0));
            a.frames(70);
            ASSERT_EQ(a.waiter->marks.size(), 1u);
            EXPECT_EQ(a.waiter->marks[0] - started, 60) << "armed on the first device's clock";
            useEngineContext(&second);
        }
        useEngineContext(&first);
    }
    EXPECT_EQ(firstLog.lines(), std::vector<std::string>{"first"});
    EXPECT_EQ(secondLog.lines(), std::vector<std::string>{"second"});
    EXPECT_NEAR(second.routine.unscaledTime, 121 * test::frame, 1e-4);
}
