// Writes the screenshots of docs/look.md: the test board at 1920×1080 (and scaled copies) through
// the offscreen backend. Usage: render_shots <output folder>
#include <cstdio>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/render/RenderBackend.h"
#include "platform/render/TestBoard.h"

// Each size gets its own engine and backend, so nothing carries over between shots. The first
// failure ends the run with exit code 1, and shots already written stay on disk.
int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    struct Shot {
        const char* file;
        int width, height;
    };
    // The leading slash joins the name to the folder: without an argument, "." gives
    // "./look-board.png". 960×540 halves both sides of the full 16:9 frame; 600×600 lays the board
    // out on a square.
    const Shot shots[] = {{"/look-board.png", 960, 540},
                          {"/look-board-full.png", 1920, 1080},
                          {"/look-board-tall.png", 600, 600}};
    for (const Shot& shot : shots) {
        platform::Engine engine;
        platform::WindowDef def;
        def.width = shot.width;
        def.height = shot.height;
        auto backend = platform::makeRenderBackend("offscreen", def);
        // Checked before the backend is first dereferenced, for its system, below.
        if (!backend) {
            std::fprintf(stderr, "no offscreen backend\n");
            return 1;
        }
        engine.addSystem(&backend->system());
        engine.scenes().setBuildList({{"Board", [](platform::Scene& s) { platform::buildTestBoard(s); }}});
        engine.start();
        engine.tick(1 / 60.0f);
        engine.tick(1 / 60.0f);
        if (auto written = backend->screenshot(folder + shot.file); !written.ok()) {
            std::fprintf(stderr, "%s\n", written.message().c_str());
            return 1;
        }
    }
    return 0;
}
