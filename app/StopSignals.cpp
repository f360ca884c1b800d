#include "app/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace zarvello {

namespace {

std::atomic<bool> s_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);
int s_devNull = -1;

// The driver reads its requests from stdin between frames: pointing stdin at /dev/null makes its
// next read (or the one it is blocked in) see the end of input, whenever the signal comes.
extern "C" void onStopSignal(int) {
    s_stop.store(true, std::memory_order_relaxed);
    if (s_devNull >= 0)
        dup2(s_devNull, STDIN_FILENO);
}

} // namespace

void installStopSignals() {
    if (s_devNull < 0)
        s_devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a driver blocked reading its next request wakes up and ends its loop.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool stopRequested() {
    return s_stop.load(std::memory_order_relaxed);
}

} // namespace zarvello
