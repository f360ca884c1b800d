// The main of every test executable: the headless SDL drivers and the build paths are set here,
// so a test binary behaves the same under ctest and when run by hand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/Log.h"

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ZV_BUILD_DIR", ZV_BUILD_DIR, 0);
    setenv("ZV_SOURCE_DIR", ZV_SOURCE_DIR, 0);
    // Tests provoke programmer errors on purpose and read the logged line; a debug build would stop.
    platform::setStopOnFailure(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
