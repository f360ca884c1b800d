// sound_dump DIR: writes every game clip as DIR/<name>.wav, to listen to or to measure with sox
// (`sox DIR/menuMusic.wav -n stats`). Prints how long making each clip took.
#include "core/sound/GameClips.h"
#include "platform/audio/WavFile.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    for (auto name : zarvello::sound::clipNames()) {
        auto begin = std::chrono::steady_clock::now();
        auto clip = zarvello::sound::makeClip(name);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        std::string path = dir + "/" + std::string(name) + ".wav";
        if (!clip || !platform::writeWav(path, *clip))
            return 1;
        std::printf("%-24s %6.3f s  made in %6.2f ms\n", std::string(name).c_str(), clip->length(), ms);
    }
    return 0;
}
