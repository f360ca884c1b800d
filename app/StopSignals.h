#pragma once
// SIGTERM and SIGINT ask the game to stop at the end of its frame, so that every run (window,
// headless, driver) ends the way closing the window does: the profile saved, exit status 0. Under
// the driver, stdin then reads as ended.
// Installed before SDL starts: SDL then leaves the handlers alone instead of adding its own.
//
// Thread safety: the handler only sets a lock-free flag; any thread may read it.

namespace zarvello {

void installStopSignals();
bool stopRequested();

} // namespace zarvello
