/*
 * Plays the game's music and effects from one component that publishes itself in Static when it
 * starts. Its start step adds a looping source for the music; after that, update() compares the
 * profile's music switch with that source each frame and starts or stops it. Effects read the
 * soundEffects switch at each call and go out as one-shots, through the audioSources pair or the
 * first audio source on the object.
 */
#include "core/SoundController.h"

#include "core/PlayerInfo.h"
#include "platform/audio/AudioSourceComponent.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace zarvello {

SoundController* SoundController::Static = nullptr;

void SoundController::onCreate() {
    // Time scale belongs to the engine, so a slowed value left by a paused level would otherwise
    // carry on here.
    engine().time().setTimeScale(1);
}

void SoundController::onStart() {
    Static = this;
    auto& music = gameObject().addComponent<platform::AudioSourceComponent>();
    music.source().setName("music");
    music.source().setLoop(true);
    music.source().playOnAwake = true;
    // May still be null while the loops are being made; update() then idles until refreshMusic()
    // sets a clip.
    music.source().setClip(menuMusic);
    // Added to a live, active object the component is already enabled; play it as play-on-creation.
    if (!music.isPlaying() && menuMusic)
        music.play();
    musicAudioSrc = &music;
}

void SoundController::onDestroy() {
    // A newer controller may have put itself in Static already; clearing it regardless would leave
    // the game without its sound player.
    if (Static == this)
        Static = nullptr;
}

void SoundController::update() {
    // No clip yet: the music loops are still being made, and there is nothing to switch.
    if (!musicAudioSrc || !musicAudioSrc->source().clip())
        return;
    auto& source = musicAudioSrc->source();
    // Acts only when switch and source disagree, so a change is logged and applied once, not every
    // frame. With the switch at 1, a source found stopped for whatever reason is started again;
    // values other than 0 and 1 change nothing.
    if (PlayerInfo::music == 0 && source.isPlaying()) {
        platform::debugLog("i'm off");
        source.setMute(true);
        source.stop();
    } else if (PlayerInfo::music == 1 && !source.isPlaying()) {
        platform::debugLog("i'm on");
        source.setMute(false);
        source.play();
    }
}

void SoundController::changeMusicType(bool isMenuMusic) {
    // Remembered even when there is no source or clip yet, so that refreshMusic() can repeat the
    // choice later. Nothing is played from here: update() starts a stopped source on a later
    // frame.
    m_menuMusicWanted = isMenuMusic;
    if (musicAudioSrc)
        musicAudioSrc->source().setClip(isMenuMusic ? menuMusic : gamePLayMusic);
}

void SoundController::refreshMusic() {
    changeMusicType(m_menuMusicWanted);
}

void SoundController::swithAudioSources(const platform::AudioClipPtr& clip) {
    // Both sources must be wired, although each call uses just one.
    ZV_FAIL_IF(!audioSources[0] || !audioSources[1], , "SoundController needs two effect sources");
    // The first source is preferred and the second serves only while the first is busy: a cash
    // sound during a click goes to the second. The second is not checked, so a further effect goes
    // there even if it is playing.
    if (audioSources[0]->isPlaying())
        audioSources[1]->playOneShot(clip);
    else
        audioSources[0]->playOneShot(clip);
}

bool SoundController::effectsOn() const {
    // Only 1 counts as on. The switch is read per call, so turning it off silences the next effect
    // but does not cut one already playing.
    return PlayerInfo::soundEffects == 1;
}

void SoundController::playOnFirstSource(const platform::AudioClipPtr& clip) {
    if (auto* first = gameObject().getComponent<platform::AudioSourceComponent>())
        first->playOneShot(clip);
}

void SoundController::PlayClickSound() {
    if (effectsOn())
        swithAudioSources(clickSound);
}
void SoundController::PlayCashSound() {
    if (effectsOn())
        swithAudioSources(Cash);
}
void SoundController::PlayTimeCountDownSound() {
    if (effectsOn())
        swithAudioSources(timeCountDownSound);
}
void SoundController::PlayWarningSound() {
    if (effectsOn())
        swithAudioSources(warningSound);
}
void SoundController::playLevelFailedSound() {
    if (effectsOn())
        swithAudioSources(levelFailedSoundClip);
}
void SoundController::playLevelCompletedSound() {
    if (effectsOn())
        swithAudioSources(levelCompletedSoundClip);
}
void SoundController::playRespawnSound() {
    if (effectsOn())
        swithAudioSources(Lose);
}
void SoundController::receiveCoinsSound() {
    if (effectsOn())
        swithAudioSources(receiveCoinsSoundClip);
}
// This sound, the coin hit and the stars skip the busy check and do not need audioSources to be
// filled; with no audio source on the object they are silent.
void SoundController::playCoinCountingSound() {
    if (effectsOn())
        playOnFirstSource(coinCountingSoundClip);
}
void SoundController::playCoinHit() {
    if (effectsOn())
        playOnFirstSource(coinCollectSoundClip);
}
void SoundController::playStarsSound() {
    if (effectsOn())
        playOnFirstSource(StarsSound);
}

std::string SoundController::musicClipName() const {
    // Empty before the start step has run and while the clip is still being made.
    if (!musicAudioSrc || !musicAudioSrc->source().clip())
        return {};
    return musicAudioSrc->source().clip()->name();
}

const platform::ClassInfo& SoundController::table() {
    using S = SoundController;
    // The clip fields are not listed, so the table shows the current music only through the
    // musicClip operation.
    static const platform::ClassInfo info = platform::Reflect<SoundController>("SoundController")
                                                .field("audioSources", &S::audioSources)
                                                .field("musicAudioSrc", &S::musicAudioSrc)
                                                .op("musicClip", &S::musicClipName)
                                                .op("changeMusicType", &S::changeMusicType)
                                                .op("PlayClickSound", &S::PlayClickSound)
                                                .op("PlayCashSound", &S::PlayCashSound)
                                                .op("PlayTimeCountDownSound", &S::PlayTimeCountDownSound)
                                                .op("PlayWarningSound", &S::PlayWarningSound)
                                                .op("playLevelFailedSound", &S::playLevelFailedSound)
                                                .op("playLevelCompletedSound", &S::playLevelCompletedSound)
                                                .op("playRespawnSound", &S::playRespawnSound)
                                                .op("receiveCoinsSound", &S::receiveCoinsSound)
                                                .op("playCoinCountingSound", &S::playCoinCountingSound)
                                                .op("playCoinHit", &S::playCoinHit)
                                                .op("playStarsSound", &S::playStarsSound)
                                                .staticField("Static", &S::Static)
                                                .build();
    return info;
}

} // namespace zarvello
