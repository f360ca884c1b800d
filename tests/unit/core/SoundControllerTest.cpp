// The sound controller on the null audio device: which source plays what, and the music switch.
#include <gtest/gtest.h>

#include "core/PlayerInfo.h"
#include "core/SoundController.h"
#include "platform/audio/AudioSourceComponent.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPrefs.h"

using namespace platform;
using zarvello::PlayerInfo;
using zarvello::SoundController;

namespace {
// A mono clip at 8000 samples per second with one constant value. Its length is what counts: 0.1 s
// is 800 samples.
AudioClipPtr tone(const std::string& name, double seconds) {
    return AudioClip::fromFloat(name, 8000, 1,
                                std::vector<float>(static_cast<std::size_t>(seconds * 8000), 0.1f));
}

struct SoundFixture : ::testing::Test {
    NullAudioDevice audio;
    MemoryPrefs prefs;
    ManualClock clock;
    Engine engine;
    SoundController* sound = nullptr;

    // The profile and the audio service are set before the engine starts, because starting it
    // builds the scene with the controller, which depends on both.
    void SetUp() override {
        PlayerInfo::resetForTest();
        PlayerInfo::bind(&prefs, &clock);
        engine.services().audio = &audio;
        // Playback moves on by the time of each tick and not by real time, so a test decides
        // through frames when a clip ends.
        engine.addPump([this] { audio.advance(engine.time().unscaledDeltaTime()); });
        engine.scenes().setBuildList({{"Splash", [this](Scene& s) {
                                           auto& o = s.create("Sound");
                                           // The order of creation matters: this source comes
                                           // first on the object and is also entry 0 of
                                           // audioSources, so the click tests and the coin test
                                           // look at the same one.
                                           auto& a = o.addComponent<AudioSourceComponent>();
                                           auto& b = o.addComponent<AudioSourceComponent>();
                                           sound = &o.addComponent<SoundController>();
                                           sound->audioSources = {&a, &b};
                                           sound->menuMusic = tone("menuMusic", 2.0);
                                           sound->gamePLayMusic = tone("gamePLayMusic", 2.0);
                                           sound->clickSound = tone("clickSound", 0.1);
                                           sound->coinCollectSoundClip = tone("coinCollectSoundClip", 0.3);
                                       }}});
        engine.start();
        // One frame passes before a test begins, so the music is already playing when its checks
        // run.
        frames(1);
    }
    void TearDown() override {
        PlayerInfo::bind(nullptr, nullptr);
        PlayerInfo::resetForTest();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.tick(1.0f / 60);
    }
    // Lists the clip names started by one source, oldest first. The owner is the address of the
    // inner source and not of the component, so callers pass &component->source(). Clips that have
    // ended stay in the list until clearPlays.
    std::vector<std::string> playsOf(const void* owner) {
        std::vector<std::string> out;
        for (auto& p : audio.plays())
            if (p.owner == owner)
                out.push_back(p.clipName);
        return out;
    }
};
} // namespace

TEST_F(SoundFixture, MusicStartsAndFollowsTheSwitchWithinAFrame) {
    ASSERT_EQ(SoundController::Static, sound);
    ASSERT_NE(sound->musicAudioSrc, nullptr);
    EXPECT_TRUE(sound->musicAudioSrc->isPlaying());
    EXPECT_EQ(sound->musicClipName(), "menuMusic");

    // No method of the controller is called here: it looks at the profile value by itself during
    // the frame.
    PlayerInfo::music = 0;
    frames(1);
    EXPECT_FALSE(sound->musicAudioSrc->isPlaying());
    EXPECT_TRUE(log().contains("i'm off"));
    PlayerInfo::music = 1;
    // Clears the start of the music made during setup, so the list compared below holds the
    // restart alone.
    audio.clearPlays();
    frames(1);
    EXPECT_TRUE(sound->musicAudioSrc->isPlaying());
    EXPECT_TRUE(log().contains("i'm on"));
    // Restarted from the beginning: a fresh play of the current clip.
    EXPECT_EQ(playsOf(&sound->musicAudioSrc->source()), std::vector<std::string>{"menuMusic"});

    // Another value leaves the source alone.
    PlayerInfo::music = 7;
    frames(2);
    EXPECT_TRUE(sound->musicAudioSrc->isPlaying());
}

TEST_F(SoundFixture, ChangingTheClipRestartsTheMusicOnTheNextFrame) {
    // false chooses the game play music and true the menu music. The call itself stops the source,
    // and the next frame starts it with the new clip, so there is a silent moment between the two.
    sound->changeMusicType(false);
    EXPECT_FALSE(sound->musicAudioSrc->isPlaying());
    frames(1);
    EXPECT_TRUE(sound->musicAudioSrc->isPlaying());
    EXPECT_EQ(sound->musicClipName(), "gamePLayMusic");
    sound->changeMusicType(true);
    frames(1);
    EXPECT_EQ(sound->musicClipName(), "menuMusic");
}

TEST_F(SoundFixture, EffectsAlternateSourcesAndStaySilentWhenOff) {
    auto* first = &sound->audioSources[0]->source();
    auto* second = &sound->audioSources[1]->source();
    sound->PlayClickSound();
    sound->PlayClickSound();
    // Source 0 still plays its click, so the third goes to source 1 again.
    sound->PlayClickSound();
    // No frame has passed, so all three clicks overlap: the first took source 0 and the other two
    // source 1.
    EXPECT_EQ(playsOf(first).size(), 1u);
    EXPECT_EQ(playsOf(second).size(), 2u);
    // 12 frames are 0.2 s, longer than the 0.1 s click, so source 0 is free again for the next
    // one.
    frames(12); // the clicks end
    sound->PlayClickSound();
    EXPECT_EQ(playsOf(first).size(), 2u);

    // The coin hit always goes to the first source on the controller's object.
    sound->playCoinHit();
    // Source 0 has just begun another click, yet the coin sound still goes there, so it does not
    // take part in the alternation.
    EXPECT_EQ(playsOf(first).back(), "coinCollectSoundClip");

    PlayerInfo::soundEffects = 0;
    // Earlier plays would hide the silence checked below.
    audio.clearPlays();
    sound->PlayClickSound();
    sound->playCoinHit();
    sound->PlayCashSound();
    EXPECT_TRUE(playsOf(first).empty());
    EXPECT_TRUE(playsOf(second).empty());
    EXPECT_TRUE(sound->musicAudioSrc->isPlaying()); // music is not affected
}
