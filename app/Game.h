#pragma once
// The game program assembled: settings, the engine with its services, the scene list, a backend
// (window, offscreen or null) and the loop that fits the launch (window, headless, driver).

#include <memory>

#include "app/Settings.h"

namespace zarvello {

class Game {
  public:
    Game(Settings settings, Launch launch);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Runs until the player quits, the driver's input ends, or the launch's frame limit is reached.
    int run();

  private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace zarvello
