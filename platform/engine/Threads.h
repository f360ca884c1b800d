#pragma once
// Whether this build may start threads of its own. The web build runs on the browser page's main
// thread alone (no workers, so the page needs no cross-origin isolation): work that other builds
// hand to a thread of its own runs where its result is first asked for.

#include <future>

namespace platform {

#ifdef __EMSCRIPTEN__
inline constexpr bool hasWorkerThreads = false;
#else
inline constexpr bool hasWorkerThreads = true;
#endif

// The std::async policy for background work: a thread of its own where there are threads,
// otherwise deferred to the first get() or wait() (run on the caller's thread then).
constexpr std::launch backgroundLaunch() {
    return hasWorkerThreads ? std::launch::async : std::launch::deferred;
}

} // namespace platform
