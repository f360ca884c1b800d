#pragma once
// Routines: C++20 coroutines that wait and resume between frames, owned by their component.
//
//   platform::Routine GameManager::waitForAnimation() {
//       co_await platform::WaitSeconds{1.0f};   // scaled game time
//       OnLevelEnd();
//   }
//   startRoutine(waitForAnimation());
//
// A routine runs at once until its first wait, then resumes only in the frame's "resume routines"
// step. Destroying the owner (or deactivating its object) cancels it: its frame is destroyed with
// every local in it. Awaiting another Routine runs it as a child and resumes when it ends.
// Never keep a reference to a temporary across co_await.

#include "platform/engine/Coroutine.h"
#include <exception>
#include <functional>
#include <list>
#include <utility>

#include "platform/engine/EngineContext.h"

namespace platform {

class Time;

// What a suspended routine chain waits for. Lives in the root routine's promise.
struct RoutineWait {
    enum class Kind { None, Seconds, RealSeconds, NextFrame, Until } kind = Kind::None;
    double until = 0;         // Seconds: scaled time; RealSeconds: unscaled time
    long long afterFrame = 0; // NextFrame: resume in a later frame than this
    std::function<bool()> predicate;
    std::coroutine_handle<> leaf; // the coroutine to resume
    bool finished = false;
};

// A routine hands control to the one it awaits, and back at its end, by symmetric transfer (a tail
// call). Where tail calls cannot be had (WebAssembly's are not enabled in the web build, and clang 14
// fails on the routines with them) it resumes the other routine directly instead, one stack frame deeper
// per level of awaiting, which the short chains of the game afford.
#if defined(__EMSCRIPTEN__)
#define ZV_ROUTINE_RESUMES_DIRECTLY 1
// Out of line, so the compiler does not turn the resume into a tail call after all.
[[gnu::noinline]] void resumeRoutineDirectly(std::coroutine_handle<> routine) noexcept;
#else
#define ZV_ROUTINE_RESUMES_DIRECTLY 0
#endif

class [[nodiscard]] Routine {
  public:
    struct promise_type {
        RoutineWait ownWait;
        RoutineWait* wait = &ownWait; // the root's state, shared by the whole chain
        std::coroutine_handle<> continuation;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
#if ZV_ROUTINE_RESUMES_DIRECTLY
            // The awaiting routine resumes inside this call; h may be gone when it returns.
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                if (p.continuation) {
                    p.wait->leaf = p.continuation;
                    resumeRoutineDirectly(p.continuation);
                    return;
                }
                p.wait->finished = true;
            }
#else
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                if (p.continuation) {
                    p.wait->leaf = p.continuation;
                    return p.continuation;
                }
                p.wait->finished = true;
                return std::noop_coroutine();
            }
#endif
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept {
            return {};
        }
        void return_void() {}
        void unhandled_exception() {
            std::terminate();
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~Routine() {
        reset();
    }

    bool valid() const {
        return static_cast<bool>(m_handle);
    }
    bool done() const {
        return !m_handle || m_handle.promise().wait->finished;
    }

    // Awaiting a routine runs it as a child of the awaiting one.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
#if ZV_ROUTINE_RESUMES_DIRECTLY
        // The child runs inside this call, and the parent may resume (and end) before it returns.
        template <class P> void await_suspend(std::coroutine_handle<P> parent) noexcept {
            auto& cp = child.promise();
            cp.wait = parent.promise().wait;
            cp.continuation = parent;
            cp.wait->leaf = child;
            resumeRoutineDirectly(child);
        }
#else
        template <class P> std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            auto& cp = child.promise();
            cp.wait = parent.promise().wait;
            cp.continuation = parent;
            cp.wait->leaf = child;
            return child;
        }
#endif
        void await_resume() noexcept {}
    };
    ChildAwaiter operator co_await() & noexcept {
        return {m_handle};
    }
    ChildAwaiter operator co_await() && noexcept {
        return {m_handle};
    }

    // Starts a root routine: runs it until its first wait. Used by RoutineRunner.
    void begin() {
        m_handle.promise().wait->leaf = m_handle;
        m_handle.promise().wait->leaf.resume();
    }
    RoutineWait& waitState() {
        return *m_handle.promise().wait;
    }

  private:
    void reset() {
        if (m_handle)
            m_handle.destroy();
        m_handle = {};
    }
    Handle m_handle;
};

// Awaitables. Each stores its wake condition in the chain's RoutineWait; the runner checks it.
// The frame's times come from the engine context's routine clock (EngineContext.h), which the
// engine sets before any routine runs.

template <class Self> struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        RoutineWait& w = *h.promise().wait;
        w.leaf = h;
        static_cast<Self*>(this)->arm(w);
    }
};

struct WaitSeconds : WaitBase<WaitSeconds> {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    void arm(RoutineWait& w) {
        w.kind = RoutineWait::Kind::Seconds;
        w.until = engineContext().routine.scaledTime + seconds;
    }
};

struct WaitRealSeconds : WaitBase<WaitRealSeconds> {
    double seconds;
    explicit WaitRealSeconds(double s) : seconds(s) {}
    void arm(RoutineWait& w) {
        w.kind = RoutineWait::Kind::RealSeconds;
        w.until = engineContext().routine.unscaledTime + seconds;
    }
};

struct NextFrame : WaitBase<NextFrame> {
    void arm(RoutineWait& w) {
        w.kind = RoutineWait::Kind::NextFrame;
        w.afterFrame = engineContext().routine.frame;
    }
};

struct WaitUntil : WaitBase<WaitUntil> {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    void arm(RoutineWait& w) {
        w.kind = RoutineWait::Kind::Until;
        w.predicate = std::move(predicate);
    }
};

// The routines of one owner.
class RoutineRunner {
  public:
    // Starts a routine and runs it to its first wait. Returns an id for stop().
    int start(Routine routine);
    void stop(int id);
    void stopAll();
    // Resumes every routine whose wait has ended. Routines started while this runs wait for the
    // next call.
    void resumeDue();
    bool empty() const { return m_routines.empty(); }
    std::size_t count() const { return m_routines.size(); }

  private:
    static bool due(const RoutineWait& w);
    struct Entry {
        int id;
        Routine routine;
    };
    std::list<Entry> m_routines;
    int m_nextId = 1;
    bool m_resuming = false;
};

} // namespace platform
