// Opens the sdl backend's window, draws the test board for a few frames, writes a screenshot,
// then closes the window the way a player does (a quit event) and checks that the app was asked
// to quit. Exit code 0 on success. Usage: render_window_probe <screenshot.png>
#include <SDL.h>

#include <cstdio>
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
    std::string error = argc > 1 ? backend->screenshot(argv[1]) : "";
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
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
