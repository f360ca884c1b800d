#pragma once
// A requester's hold on one call to an outside service (a web request, a login, a video advert).
// While the handle lives, the call's completion reaches the requester on the main thread; once the
// handle is destroyed or cancel()ed it never does, and the service may stop the work (a web
// transfer is aborted). So a component that keeps the handle as a member is never called back
// after it is gone. detach() lets a call finish without a handle (fire and forget).
//
// The handle may outlive its service: cancelling then does nothing.
//
// Thread safety: main thread only, like the completions it guards.

#include <functional>
#include <memory>
#include <utility>

namespace platform {

class PendingCall {
  public:
    // What the service keeps: it asks complete() before calling the requester back.
    struct State {
        bool cancelled = false;
        bool done = false;
        // Run once on cancel() while the call is still open; the service stops its work here.
        std::function<void()> onCancel;

        // True when the requester is to be called: not cancelled and not completed before. Marks
        // the call done.
        bool complete() {
            if (cancelled || done)
                return false;
            done = true;
            onCancel = nullptr;
            return true;
        }
    };

    PendingCall() = default;
    ~PendingCall() { cancel(); }
    PendingCall(PendingCall&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}
    PendingCall& operator=(PendingCall&& other) noexcept {
        if (this != &other) {
            cancel();
            m_state = std::exchange(other.m_state, nullptr);
        }
        return *this;
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    // A new call: the handle for the requester and the state for the service.
    static std::pair<PendingCall, std::shared_ptr<State>> make(std::function<void()> onCancel = {}) {
        auto state = std::make_shared<State>();
        state->onCancel = std::move(onCancel);
        PendingCall call;
        call.m_state = state;
        return {std::move(call), std::move(state)};
    }

    // The completion will not reach the requester. Does nothing once done, cancelled or detached.
    void cancel() {
        if (!m_state)
            return;
        auto state = std::exchange(m_state, nullptr);
        if (state->done || state->cancelled)
            return;
        state->cancelled = true;
        if (auto stop = std::exchange(state->onCancel, nullptr))
            stop();
    }
    // The call runs to its end and calls back whether or not anyone holds it.
    void detach() { m_state = nullptr; }

    // True while the call is held and has neither completed nor been cancelled.
    bool isPending() const { return m_state && !m_state->done && !m_state->cancelled; }
    // True once the completion has been delivered (a routine can wait on this).
    bool isDone() const { return m_state && m_state->done; }

  private:
    std::shared_ptr<State> m_state;
};

} // namespace platform
