/*
 * Changes scene in one or two routines: LoadLevel starts either the one-second wait, which then
 * starts the load, or the load itself. The load routine checks the engine's asynchronous load once
 * a frame and turns its progress into a bar fill and a text. Either widget may be null.
 */
#include "core/LevelLoader.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace zarvello {

bool LevelLoader::isWait = true;

void LevelLoader::LoadLevel(int sceneIndex) {
    if (isWait)
        startRoutine(waitForFewSeconds(sceneIndex));
    else
        startRoutine(LoadSceneAsynchronously(sceneIndex));
}

platform::Routine LevelLoader::waitForFewSeconds(int sceneIndex) {
    co_await platform::WaitSeconds{1.0};
    startRoutine(LoadSceneAsynchronously(sceneIndex));
}

float LevelLoader::fillFor(float progress) {
    // Progress tops out at 0.9, so dividing by it lets the bar fill up: 0.45 gives 0.5, and
    // anything past 0.9 is clamped to 1.
    return std::clamp(progress / 0.9f, 0.0f, 1.0f);
}

std::string LevelLoader::percentageText(float fill) {
    // Rounds to the nearest whole percent: a fill of 0.456 reads "LOADING...46%".
    return "LOADING..." + std::to_string(static_cast<int>(std::lround(fill * 100.0f))) + "%";
}

platform::Routine LevelLoader::LoadSceneAsynchronously(int sceneIndex) {
    auto load = engine().scenes().loadAsync(sceneIndex);
    while (!load->isDone) {
        float fill = fillFor(load->progress);
        if (loadingBarSlider)
            loadingBarSlider->setFillAmount(fill);
        if (loadingPercentageText)
            loadingPercentageText->text = percentageText(fill);
        // Gives the frame back; without it the loop would spin inside one frame.
        co_await platform::NextFrame{};
    }
}

const platform::ClassInfo& LevelLoader::table() {
    static const platform::ClassInfo info =
        platform::Reflect<LevelLoader>("LevelLoader")
            .field("loadingBarSlider", &LevelLoader::loadingBarSlider)
            .field("loadingPercentageText", &LevelLoader::loadingPercentageText)
            .staticField("isWait", &LevelLoader::isWait)
            .op("LoadLevel", &LevelLoader::LoadLevel)
            .build();
    return info;
}

} // namespace zarvello
