#pragma once
// The one sound player of the game: a looping music track (menu or game music) and short effects
// on two alternating effect sources, obeying the profile's music and soundEffects switches. Other
// parts reach it through Static and call one method per sound.

#include <array>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Component.h"

namespace platform {
class AudioSourceComponent;
}

namespace zarvello {

class SoundController final : public platform::Component {
  public:
    static SoundController* Static;

    std::array<platform::AudioSourceComponent*, 2> audioSources{};
    platform::AudioSourceComponent* musicAudioSrc = nullptr;

    platform::AudioClipPtr menuMusic, gamePLayMusic;
    platform::AudioClipPtr clickSound, timeCountDownSound, warningSound, coinCollectSoundClip, StarsSound,
        coinCountingSoundClip, Cash, levelFailedSoundClip, Lose, levelCompletedSoundClip,
        receiveCoinsSoundClip;

    void onCreate() override;
    void onStart() override;
    void update() override;
    void onDestroy() override;

    void changeMusicType(bool isMenuMusic);
    // Sets the music clip the last changeMusicType() asked for again: for music clips that were
    // filled in after the controller started (the loops are made while the splash runs).
    void refreshMusic();
    void swithAudioSources(const platform::AudioClipPtr& clip);

    void PlayClickSound();
    void PlayCashSound();
    void PlayTimeCountDownSound();
    void PlayWarningSound();
    void playLevelFailedSound();
    void playLevelCompletedSound();
    void playRespawnSound();
    void receiveCoinsSound();
    void playCoinCountingSound();
    void playCoinHit();
    void playStarsSound();

    // Which music clip is set ("menuMusic", "gamePLayMusic" or empty), for tests and the driver.
    std::string musicClipName() const;
    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    bool effectsOn() const;
    bool m_menuMusicWanted = true;
    // The first audio source on the controller's own object plays the coin and star sounds.
    void playOnFirstSource(const platform::AudioClipPtr& clip);
};

} // namespace zarvello
