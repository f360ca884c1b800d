// Opens the sdl backend's window, draws the test board for a few frames, writes a screenshot,
// then closes the window the way a player does (a quit event) and checks that the app was asked
// to quit. Exit code 0 on success. Usage: render_window_probe <screenshot.png> [idle seconds]
// With idle seconds it first runs the loop that long on the unchanging board and prints the CPU
// share it used (the idle-menu figure in docs/performance.md).
#include <SDL.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/render/RenderBackend.h"
#include "platform/render/TestBoard.h"

int main(int argc, char** argv) {
    platform::Engine engine;
    auto backend = platform::makeRenderBackend("sdl", platform::WindowDef{});
    if (!backend) {
        std::fprintf(stderr, "no window\n");
        return 2;
    }
    engine.addSystem(&backend->system());
    engine.scenes().setBuildList({{"Board", [](platform::Scene& s) { platform::buildTestBoard(s); }}});
    engine.start();
    for (int i = 0; i < 5; ++i) {
        backend->pollEvents(engine);
        engine.tick(1 / 60.0f);
        backend->present(engine);
    }
    if (argc > 2) {
        double seconds = std::atof(argv[2]);
        auto cpu = [] {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        double cpuStart = cpu();
        auto start = std::chrono::steady_clock::now();
        long frames = 0;
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            backend->pollEvents(engine);
            engine.tick(1 / 60.0f);
            backend->present(engine);
            ++frames;
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("idle: %ld frames in %.1f s, %lld drawn, cpu %.1f%% of one core\n", frames, wall,
                    backend->framesDrawn(), 100 * (cpu() - cpuStart) / wall);
    }
    if (argc > 1) {
        if (auto shot = backend->screenshot(argv[1]); !shot.ok()) {
            std::fprintf(stderr, "%s\n", shot.message().c_str());
            return 3;
        }
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    for (int i = 0; i < 10 && !engine.app().quitRequested; ++i) {
        backend->pollEvents(engine);
        engine.tick(1 / 60.0f);
        backend->present(engine);
    }
    if (!engine.app().quitRequested) {
        std::fprintf(stderr, "closing the window did not quit\n");
        return 4;
    }
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "-";
    backend.reset();
    std::printf("window %s closed cleanly\n", driver.c_str());
    return 0;
}
