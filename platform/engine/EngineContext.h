#pragma once
// The engine's process-wide state in one place: the engine whose frame runs (Engine::current()),
// the log that debugLog() writes to, and the routine clock (the frame's times that waiting routines
// read). One context is in use at a time. A program with one engine never looks at it; a test that
// runs two devices in one process gives each a context of its own and puts it in use for that
// device's frames (useEngineContext), as it swaps the game's statics.
//
// Thread safety: main thread only, like the engine.

namespace platform {

class Engine;
class Log;

struct RoutineTimes {
    double scaledTime = 0;
    double unscaledTime = 0;
    long long frame = 0;
};

struct EngineContext {
    Engine* current = nullptr; // the engine of the frame under way, or the last one made or run
    Log* log = nullptr;        // null: the process's default log
    RoutineTimes routine;      // set by Engine::tick before any routine runs
};

// The context in use: the process's own unless a test has put another in use.
EngineContext& engineContext();
// Puts `context` in use (null: the process's own) and returns the one it replaces.
EngineContext* useEngineContext(EngineContext* context);

} // namespace platform
