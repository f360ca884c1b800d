// zarvello: the game. See README.md and docs/driver.md.
#include "app/Game.h"
#include "app/Settings.h"

int main(int argc, char** argv) {
    zarvello::Settings settings;
    zarvello::Launch launch;
    int code = zarvello::parseCommandLine(argc, argv, settings, launch);
    if (code >= 0)
        return code;
    // Both objects are moved from here, so anything main still needs from them must be read before
    // this line.
    zarvello::Game game(std::move(settings), std::move(launch));
    return game.run();
}
