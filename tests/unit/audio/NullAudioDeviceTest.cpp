// The null backend's clock and the AudioSource on top of it: what plays, for how long, and
// what a one-shot, mute, stop or a clip change does to the rest.
#include "platform/audio/NullAudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "tests/unit/audio/AudioTestClips.h"

#include <gtest/gtest.h>

using platform::AudioClip;
using platform::AudioSource;
using platform::noVoice;
using platform::NullAudioDevice;

namespace {

// Fills in just the clip and the loop flag and leaves the rest of VoiceDef at its defaults. A null
// clip passes through unchecked, which the missing-clip test relies on.
platform::VoiceDef voiceOf(platform::AudioClipPtr clip, bool loop = false) {
    platform::VoiceDef def;
    def.clip = std::move(clip);
    def.loop = loop;
    return def;
}

// Each test gets a fresh log and device. Time on the device moves when a test calls advance,
// directly or through run, so nothing waits in real time and the results depend on the steps
// alone.
class NullAudio : public ::testing::Test {
  protected:
    // The log is a member of the fixture, so TearDown has to uninstall it before the fixture is
    // destroyed; otherwise the installed pointer would dangle.
    void SetUp() override { platform::setLog(&log); }
    void TearDown() override { platform::setLog(nullptr); }
    // Cuts the time into frames and shortens the last one to the remainder: run(0.04) advances
    // 1/60, 1/60 and then about 0.0067. The 1e-12 slack avoids an extra sliver of a frame when the
    // summed steps land just short of the target.
    void run(double seconds, double step = 1.0 / 60.0) {
        for (double t = 0.0; t + 1e-12 < seconds; t += step)
            device.advance(std::min(step, seconds - t));
    }
    platform::Log log;
    NullAudioDevice device;
};

TEST_F(NullAudio, OneShotEndsExactlyAfterItsLength) {
    struct Case {
        double length;
        double step;
        int framesStillPlaying; // frames after which it still plays; one more ends it
    };
    // 1.0 s in 1/60 s frames is the countdown tick's case: summed frame times fall just short of
    // 1.0, and the tick must still end on frame 60 so the next one does not overlap it.
    const Case cases[] = {{1.0, 1.0 / 60.0, 59}, {0.5, 0.1, 4}, {0.25, 1.0 / 30.0, 7}, {2.0, 0.5, 3}};
    // In the 0.25 s row seven frames of 1/30 reach 0.233 and the eighth overshoots to 0.267. In
    // the 2.0 s row the fourth frame lands exactly on the end, which must already count as
    // finished.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " step " << c.step);
        auto voice = device.play(voiceOf(audiotest::tone("t", c.length)));
        ASSERT_NE(voice, noVoice);
        EXPECT_TRUE(device.isPlaying(voice));
        for (int i = 0; i < c.framesStillPlaying; ++i)
            device.advance(c.step);
        EXPECT_TRUE(device.isPlaying(voice));
        device.advance(c.step);
        EXPECT_FALSE(device.isPlaying(voice));
    }
}

TEST_F(NullAudio, LoopKeepsPlayingAndWraps) {
    auto voice = device.play(voiceOf(audiotest::tone("loop", 0.5), true));
    // Ten full passes of the 0.5 s loop take 5.0 s, so 5.2 s leaves the position at 0.2. The
    // tolerance below absorbs the rounding of some 312 summed frames.
    run(5.2);
    ASSERT_TRUE(device.isPlaying(voice));
    EXPECT_NEAR(device.voice(voice)->position, 0.2, 1e-6);
}

TEST_F(NullAudio, StoppedAndUnknownVoicesReadAsNotPlaying) {
    auto first = device.play(voiceOf(audiotest::tone("a", 1.0)));
    auto second = device.play(voiceOf(audiotest::tone("b", 1.0)));
    device.stop(first);
    // An id the device never handed out must be ignored, leaving the second voice playing.
    device.stop(12345);
    EXPECT_FALSE(device.isPlaying(first));
    EXPECT_TRUE(device.isPlaying(second));
    EXPECT_FALSE(device.isPlaying(noVoice));
    // Ids are never reused: a new voice never revives a stale id.
    auto third = device.play(voiceOf(audiotest::tone("c", 1.0)));
    EXPECT_NE(third, first);
    EXPECT_FALSE(device.isPlaying(first));
}

TEST_F(NullAudio, EmptyOrMissingClipPlaysNothing) {
    EXPECT_EQ(device.play(voiceOf(nullptr)), noVoice);
    EXPECT_TRUE(log.contains("play without a clip"));
    EXPECT_EQ(device.play(voiceOf(AudioClip::fromFloat("empty", 44100, 1, {}))), noVoice);
    // A refused play must not leave a half-made voice in the list.
    EXPECT_TRUE(device.voices().empty());
}

// Adds a source bound to the fixture's device. Members of the derived class are destroyed before
// those of the base, so the source goes first and its destructor still finds a live device.
class Source : public NullAudio {
  protected:
    AudioSource source{&device};
};

TEST_F(Source, PlayRestartsTheClipFromTheStart) {
    source.setClip(audiotest::tone("music", 1.0));
    source.play();
    run(0.6);
    source.play();
    // One voice, not two: the second play replaces the first instead of layering over it.
    ASSERT_EQ(device.voices().size(), 1u);
    EXPECT_DOUBLE_EQ(device.voices()[0].position, 0.0);
    // Without the restart the clip would have had 0.4 s left and ended during this run. Still
    // playing after 0.9 s, and finished 0.1 s later, shows that the full length was counted again.
    run(0.9);
    EXPECT_TRUE(source.isPlaying());
    run(0.1);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(Source, OneShotsOverlapAndDoNotCut) {
    source.setClip(audiotest::tone("main", 0.5));
    source.play();
    source.playOneShot(audiotest::tone("shotA", 1.0));
    run(0.2);
    // Starts at 0.2 s on the device clock, so it outlasts shotA by 0.2 s.
    source.playOneShot(audiotest::tone("shotB", 1.0));
    EXPECT_EQ(device.voices().size(), 3u);
    run(0.3); // main ends at 0.5
    EXPECT_FALSE(source.isClipPlaying());
    EXPECT_TRUE(source.isPlaying()) << "a one-shot still plays";
    run(0.5); // shotA ends at 1.0
    EXPECT_TRUE(source.isPlaying());
    run(0.2); // shotB ends at 1.2
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(Source, MuteSilencesButKeepsAdvancing) {
    source.setClip(audiotest::tone("music", 1.0));
    source.setVolume(0.8f);
    source.play();
    // The 0.5 is this shot's own scale on top of the source volume, giving 0.8 * 0.5 = 0.4 once
    // unmuted.
    source.playOneShot(audiotest::tone("shot", 1.0), 0.5f);
    // Muting has to reach voices that are already playing, not just later ones.
    source.setMute(true);
    for (auto& v : device.voices())
        EXPECT_EQ(v.volume, 0.0f);
    run(0.6);
    EXPECT_TRUE(source.isPlaying());
    // Unmuting must bring back each voice's own level, so the shot's scale has to survive the
    // mute. The index checks below rely on the main clip, started first, being listed first.
    source.setMute(false);
    ASSERT_EQ(device.voices().size(), 2u);
    EXPECT_FLOAT_EQ(device.voices()[0].volume, 0.8f);
    EXPECT_FLOAT_EQ(device.voices()[1].volume, 0.4f);
    EXPECT_NEAR(device.voices()[0].position, 0.6, 1e-9);
    // The muted 0.6 s counts towards the length, so 0.4 s more ends both sounds.
    run(0.4);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(Source, PlayWhileMutedStartsSilent) {
    source.setClip(audiotest::tone("music", 1.0));
    // Here the mute comes before any voice exists, so play itself has to apply it.
    source.setMute(true);
    source.play();
    ASSERT_EQ(device.voices().size(), 1u);
    EXPECT_EQ(device.voices()[0].volume, 0.0f);
    EXPECT_TRUE(source.isPlaying());
}

TEST_F(Source, StopEndsMainClipAndOneShots) {
    source.setClip(audiotest::tone("music", 5.0));
    source.setLoop(true);
    source.play();
    source.playOneShot(audiotest::tone("shot", 5.0));
    // No time has passed and both sounds are long, so an empty voice list can come only from this
    // call.
    source.stop();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_TRUE(device.voices().empty());
}

TEST_F(Source, ChangingTheClipStopsOnlyTheMainClip) {
    // Kept in a variable so that the very same clip can be set twice below.
    auto menu = audiotest::tone("menu", 5.0);
    source.setClip(menu);
    source.setLoop(true);
    source.play();
    source.playOneShot(audiotest::tone("shot", 1.0));
    source.setClip(menu); // same clip: keeps playing
    EXPECT_TRUE(source.isClipPlaying());
    // A different clip silences the old one but does not start by itself; play is still needed.
    // The loop flag belongs to the source and carries over to the new clip, as the last check
    // shows.
    source.setClip(audiotest::tone("game", 5.0));
    EXPECT_FALSE(source.isClipPlaying());
    EXPECT_TRUE(source.isPlaying()) << "the one-shot goes on";
    source.play();
    ASSERT_TRUE(source.isClipPlaying());
    EXPECT_EQ(device.plays().back().clipName, "game");
    EXPECT_TRUE(device.plays().back().loop);
}

TEST_F(Source, PlaysAreRecordedWithTheirSource) {
    AudioSource other{&device};
    other.setName("effects1");
    source.setName("effects0");
    auto click = audiotest::tone("click", 0.1);
    source.playOneShot(click);
    // Moves the clock between the two plays, so the recorded time of the second can be told from a
    // default of zero.
    run(0.05);
    other.playOneShot(click);
    ASSERT_EQ(device.plays().size(), 2u);
    EXPECT_EQ(device.plays()[0].owner, &source);
    EXPECT_EQ(device.plays()[0].ownerName, "effects0");
    EXPECT_EQ(device.plays()[1].owner, &other);
    EXPECT_EQ(device.plays()[1].clipName, "click");
    EXPECT_NEAR(device.plays()[1].atTime, 0.05, 1e-9);
    EXPECT_TRUE(device.isOwnerPlaying(&other));
}

TEST_F(Source, DestroyingASourceStopsItsSounds) {
    {
        // The inner scope ends the source while the device lives on. Both clips have 5 s left
        // then, so only the destructor can have emptied the voice list.
        AudioSource temporary{&device};
        temporary.setClip(audiotest::tone("music", 5.0));
        temporary.play();
        temporary.playOneShot(audiotest::tone("shot", 5.0));
    }
    EXPECT_TRUE(device.voices().empty());
}

TEST(SourceLifetime, SourceThatOutlivesItsDeviceGoesQuiet) {
    platform::Log log;
    platform::setLog(&log);
    // Declared outside the device's scope so that it outlives the device.
    AudioSource source;
    {
        NullAudioDevice device;
        source.setDevice(&device);
        source.setClip(audiotest::tone("music", 5.0));
        source.play();
        ASSERT_TRUE(source.isPlaying());
    }
    // The device's destruction must clear the pointer held by the source; the calls below would
    // otherwise go through a dangling one.
    EXPECT_EQ(source.device(), nullptr);
    EXPECT_FALSE(source.isPlaying());
    source.setMute(true);
    source.play();
    EXPECT_TRUE(log.contains("play() with no device"));
    platform::setLog(nullptr);
} // the source's destructor must not touch the dead device (ASan checks)

// The fixture's source has a device but no clip, and the unbound one has a clip but no device, so
// each refusal reaches its own log message.
TEST_F(Source, MisuseLogsAndPlaysNothing) {
    source.play();
    EXPECT_TRUE(log.contains("play() with no clip"));
    source.playOneShot(nullptr);
    EXPECT_TRUE(log.contains("playOneShot() with no clip"));
    AudioSource unbound;
    unbound.setClip(audiotest::tone("music", 1.0));
    unbound.play();
    EXPECT_TRUE(log.contains("play() with no device"));
    EXPECT_FALSE(unbound.isPlaying());
    // The play history holds sounds that started, not refused attempts.
    EXPECT_TRUE(device.plays().empty());
}

TEST(AudioClipShape, FactoriesRejectBadShapes) {
    platform::Log log;
    platform::setLog(&log);
    struct Case {
        int rate;
        int channels;
        std::size_t samples;
        bool valid;
    };
    // Three samples cannot be split into stereo frames. The 300 samples divide evenly by three, so
    // that row fails on the channel count alone, and the last two fail on the rate.
    const Case cases[] = {{44100, 1, 441, true},  {48000, 2, 960, true}, {44100, 2, 3, false},
                          {44100, 3, 300, false}, {0, 1, 10, false},     {1000000, 1, 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.samples);
        auto f = AudioClip::fromFloat("f", c.rate, c.channels, std::vector<float>(c.samples, 0.25f));
        auto i = AudioClip::fromInt16("i", c.rate, c.channels, std::vector<std::int16_t>(c.samples, 16384));
        EXPECT_EQ(f != nullptr, c.valid);
        EXPECT_EQ(i != nullptr, c.valid);
        if (c.valid) {
            // Samples count all channels together: 960 stereo samples are 480 frames, which at
            // 48000 Hz last 0.01 s.
            EXPECT_EQ(f->frames(), c.samples / static_cast<std::size_t>(c.channels));
            EXPECT_DOUBLE_EQ(i->length(),
                             static_cast<double>(c.samples / static_cast<std::size_t>(c.channels)) / c.rate);
            EXPECT_FLOAT_EQ(f->sample(0, c.channels - 1), 0.25f);
            // Integer samples are scaled by 32768 when read, so 16384 comes back as 0.5, while
            // float samples come back unchanged.
            EXPECT_FLOAT_EQ(i->sample(0, 0), 0.5f);
            EXPECT_EQ(i->sample(f->frames(), 0), 0.0f) << "past the end reads as silence";
        }
    }
    platform::setLog(nullptr);
}

} // namespace
