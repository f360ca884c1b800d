// "SplashScene": the social account object (persistent, with the sound controller on a child)
// and the loading screen.
#include "core/LevelLoader.h"
#include "core/MusicWhenMade.h"
#include "core/SoundController.h"
#include "core/sound/GameClips.h"
#include "economy/PendingStakeRefund.h"
#include "menus/simpleRotation.h"
#include "platform/audio/AudioSourceComponent.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Image.h"
#include "scenes/SceneList.h"
#include "scenes/Widgets.h"
#include "social/FacebookScript.h"

namespace zarvello {

namespace {

void buildAccount(platform::Scene& scene) {
    auto& account = scene.create("FacebookScript");
    account.addComponent<FacebookScript>();
    // After the account, which loads the profile in its creation step.
    account.addComponent<economy::PendingStakeRefund>();
    auto& soundObject = scene.create("SoundController", &account);
    auto& effects0 = soundObject.addComponent<platform::AudioSourceComponent>();
    auto& effects1 = soundObject.addComponent<platform::AudioSourceComponent>();
    effects0.source().setName("effects0");
    effects1.source().setName("effects1");
    effects0.source().playOnAwake = effects1.source().playOnAwake = false;
    // Before the controller on its object, so the frame that fills in the music also plays it.
    auto& arrival = soundObject.addComponent<MusicWhenMade>();
    auto& sound = soundObject.addComponent<SoundController>();
    arrival.sound = &sound;
    sound.audioSources = {&effects0, &effects1};
    // The effects are short to make (and made already when the app started making them early).
    sound.clickSound = sound::makeClip("clickSound");
    sound.timeCountDownSound = sound::makeClip("timeCountDownSound");
    sound.warningSound = sound::makeClip("warningSound");
    sound.coinCollectSoundClip = sound::makeClip("coinCollectSoundClip");
    sound.StarsSound = sound::makeClip("StarsSound");
    sound.coinCountingSoundClip = sound::makeClip("coinCountingSoundClip");
    sound.Cash = sound::makeClip("Cash");
    sound.levelFailedSoundClip = sound::makeClip("levelFailedSoundClip");
    sound.Lose = sound::makeClip("Lose");
    sound.levelCompletedSoundClip = sound::makeClip("levelCompletedSoundClip");
    sound.receiveCoinsSoundClip = sound::makeClip("receiveCoinsSoundClip");
    // Whoever never started the loops early (a test building this scene) gets them made now.
    sound::startMakingClips();
}

void buildLoadingScreen(platform::Scene& scene) {
    auto& root = ui::canvas(scene);
    ui::image(scene, root, {.name = "Background", .color = ui::palette::night});
    ui::text(scene, root,
             {.name = "Title",
              .rect = ui::centred(1400, 220, 0, -230),
              .text = "Zarvello",
              .fontSize = 180,
              .color = ui::palette::accent});
    ui::text(scene, root,
             {.name = "Tagline",
              .rect = ui::centred(1400, 80, 0, -90),
              .text = "Put the cups in the order on the card",
              .fontSize = 48,
              .color = ui::palette::white});
    auto& cups = scene.create("Cups", &root);
    cups.rect = ui::centred(5 * 150, 150, 0, 90);
    for (int i = 0; i < 5; ++i)
        ui::image(scene, cups,
                  {.name = std::to_string(i + 1),
                   .rect = ui::at(i * 150.0f + 10, 0, 130, 150),
                   .sprite = "cup" + std::to_string(i + 1)});

    auto& bar =
        ui::image(scene, root,
                  {.name = "LoadingBar", .rect = ui::centred(900, 56, 0, 300), .sprite = "progressBarBack"});
    auto& fill = ui::image(scene, bar.gameObject(),
                           {.name = "Fill", .rect = ui::at(0, 0, 900, 56), .sprite = "progressBar"});
    fill.type = platform::Image::Type::Filled;
    fill.fillMethod = platform::Image::FillMethod::Horizontal;
    fill.setFillAmount(0);
    auto& label = ui::text(scene, root,
                           {.name = "LoadingText",
                            .rect = ui::centred(900, 70, 0, 380),
                            .text = "LOADING...0%",
                            .fontSize = 44,
                            .color = ui::palette::white});

    // Turns beside the percentage while the menu loads behind the splash.
    auto& spinner = ui::image(
        scene, root, {.name = "Spinner", .rect = ui::centred(64, 64, -225, 380), .sprite = "spinner"});
    auto& turn = spinner.gameObject().addComponent<simpleRotation>();
    turn._mainIcon = &spinner.gameObject();
    turn._oneStepAngle = 4.0f;

    auto& loader = root.addComponent<LevelLoader>();
    loader.loadingBarSlider = &fill;
    loader.loadingPercentageText = &label;
}

} // namespace

void buildSplashScene(platform::Scene& scene) {
    buildLoadingScreen(scene);
    buildAccount(scene);
}

} // namespace zarvello
