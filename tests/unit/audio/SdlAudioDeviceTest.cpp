// The SDL2_mixer backend on SDL's headless drivers: "dummy" for voice state, "disk" for the
// mixed output itself, and a driver that does not exist for the fallback to the null backend.
// Each case sets SDL_AUDIODRIVER before the device opens; SDL reads it at audio init.
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "tests/unit/audio/AudioTestClips.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits in real time for a condition the audio thread makes true; generous for loaded machines.
bool waitFor(const std::function<bool()>& done, double seconds = 20.0) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class SdlAudio : public ::testing::Test {
  protected:
    void SetUp() override { platform::setLog(&log); }
    void TearDown() override {
        device.reset();
        platform::setLog(nullptr);
    }
    // Opens on the given driver; skips the case when SDL audio cannot start at all here.
    void open(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        device = platform::openAudioDevice();
        if (device->backendName() != "sdl")
            GTEST_SKIP() << "SDL audio does not start on driver " << driver;
    }
    platform::Log log;
    std::unique_ptr<platform::AudioDevice> device;
};

TEST_F(SdlAudio, MissingDeviceFallsBackToNullWithALogLine) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    device = platform::openAudioDevice();
    EXPECT_EQ(device->backendName(), "null");
    EXPECT_TRUE(log.contains("audio: no audio device ("));
    EXPECT_TRUE(log.contains("); sound is off"));
    // The fallback is a working device: the game's sources go on as if muted.
    platform::AudioSource source{device.get()};
    source.playOneShot(audiotest::tone("click", 0.1));
    EXPECT_TRUE(source.isPlaying());
}

TEST_F(SdlAudio, VoicesEndLoopAndStopOnTheDummyDriver) {
    open("dummy");
    platform::AudioSource effects{device.get()};
    platform::AudioSource music{device.get()};
    music.setClip(audiotest::tone("loop", 0.1, 220.0));
    music.setLoop(true);
    music.play();
    effects.playOneShot(audiotest::tone("shot", 0.15));
    ASSERT_TRUE(effects.isPlaying());
    ASSERT_TRUE(waitFor([&] { return !effects.isPlaying(); }));
    // The one-shot lasted 0.15 s; the 0.1 s loop has wrapped at least once by now.
    EXPECT_TRUE(music.isPlaying());
    music.setMute(true);
    EXPECT_TRUE(music.isPlaying()) << "muted is still playing";
    music.stop();
    EXPECT_FALSE(music.isPlaying());
}

TEST_F(SdlAudio, MoreVoicesThanChannelsAndStaleIdsAfterChannelReuse) {
    open("dummy");
    auto longTone = audiotest::tone("long", 30.0);
    std::vector<platform::VoiceId> voices;
    for (int i = 0; i < 40; ++i) {
        platform::VoiceDef def;
        def.clip = longTone;
        voices.push_back(device->play(def));
    }
    for (auto v : voices)
        EXPECT_TRUE(device->isPlaying(v));
    // Stopping frees a channel; the next voice may take it, and the old id must stay dead.
    device->stop(voices[0]);
    platform::VoiceDef def;
    def.clip = longTone;
    auto reused = device->play(def);
    EXPECT_TRUE(device->isPlaying(reused));
    EXPECT_FALSE(device->isPlaying(voices[0]));
    device->stop(voices[0]); // must not halt the channel's new owner
    EXPECT_TRUE(device->isPlaying(reused));
}

// Reads the disk driver's file as interleaved 16-bit frames and finds the sound in it.
struct Recording {
    std::vector<float> left;
    int rate = 0;

    static Recording load(const std::string& path, int rate, int channels) {
        std::ifstream file(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Recording r;
        r.rate = rate;
        std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i + frameBytes <= bytes.size(); i += frameBytes) {
            std::int16_t s;
            std::memcpy(&s, &bytes[i], 2);
            r.left.push_back(static_cast<float>(s) / 32768.0f);
        }
        return r;
    }
    // [first, last) frames louder than the threshold.
    std::pair<std::size_t, std::size_t> soundingSpan(float threshold = 0.02f) const {
        std::size_t first = left.size(), last = 0;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (std::fabs(left[i]) > threshold) {
                first = std::min(first, i);
                last = i + 1;
            }
        return {first, last};
    }
    // Strength of one frequency over a span (Goertzel), as an amplitude.
    double amplitudeAt(double frequency, std::size_t first, std::size_t last) const {
        double w = 2.0 * std::numbers::pi * frequency / rate, coeff = 2.0 * std::cos(w), s1 = 0, s2 = 0;
        for (std::size_t i = first; i < last; ++i) {
            double s0 = left[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(last - first);
    }
};

class SdlAudioDisk : public SdlAudio {
  protected:
    void SetUp() override {
        SdlAudio::SetUp();
        path =
            (std::filesystem::temp_directory_path() / ("zv_audio_disk_" + std::to_string(getpid()) + ".raw"))
                .string();
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        open("disk");
        if (!device || device->backendName() != "sdl")
            return;
        Mix_QuerySpec(&rate, &format, &channels);
    }
    void TearDown() override {
        SdlAudio::TearDown();
        std::filesystem::remove(path);
    }
    // Closes the device so the file holds everything that was mixed.
    Recording record() {
        device.reset();
        return Recording::load(path, rate, channels);
    }
    std::string path;
    int rate = 0, channels = 0;
    Uint16 format = 0;
};

TEST_F(SdlAudioDisk, TestToneReachesTheOutputAtItsFrequency) {
    ASSERT_EQ(format, AUDIO_S16SYS);
    platform::AudioSource source{device.get()};
    source.setVolume(0.8f);
    source.playOneShot(audiotest::tone("tone", 0.4, 440.0, 0.5f));
    ASSERT_TRUE(waitFor([&] { return !source.isPlaying(); }));
    auto recording = record();
    auto [first, last] = recording.soundingSpan();
    ASSERT_LT(first, last) << "the output is silent";
    EXPECT_NEAR(static_cast<double>(last - first) / rate, 0.4, 0.02);
    // 0.5 amplitude at 0.8 volume; SDL_mixer's volume is in 128 steps.
    EXPECT_NEAR(recording.amplitudeAt(440.0, first, last), 0.4, 0.03);
    EXPECT_LT(recording.amplitudeAt(660.0, first, last), 0.02);
    EXPECT_LT(recording.amplitudeAt(330.0, first, last), 0.02);
}

TEST_F(SdlAudioDisk, OverlappingVoicesMixAndMutedOnesAreSilent) {
    platform::AudioSource a{device.get()}, b{device.get()}, muted{device.get()};
    muted.setMute(true);
    a.playOneShot(audiotest::tone("a", 0.4, 440.0, 0.3f));
    b.playOneShot(audiotest::tone("b", 0.4, 660.0, 0.3f));
    muted.playOneShot(audiotest::tone("m", 0.4, 550.0, 0.3f));
    ASSERT_TRUE(waitFor([&] { return !a.isPlaying() && !b.isPlaying() && !muted.isPlaying(); }));
    auto recording = record();
    auto [first, last] = recording.soundingSpan();
    ASSERT_LT(first, last) << "the output is silent";
    EXPECT_NEAR(recording.amplitudeAt(440.0, first, last), 0.3, 0.03);
    EXPECT_NEAR(recording.amplitudeAt(660.0, first, last), 0.3, 0.03);
    EXPECT_LT(recording.amplitudeAt(550.0, first, last), 0.02) << "the muted voice was heard";
}

} // namespace
