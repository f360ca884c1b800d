#include "core/sound/GameClips.h"

#include "core/sound/SoundRecipes.h"
#include "platform/engine/Log.h"
#include "platform/engine/Threads.h"

#include <array>
#include <atomic>
#include <future>
#include <mutex>
#include <string>

namespace zarvello::sound {

namespace {

struct Recipe {
    std::string_view name;
    Track (*make)();
    bool isMusic;
};

constexpr std::array<Recipe, 13> recipeTable{{
    {"menuMusic", recipes::menuMusic, true},
    {"gamePLayMusic", recipes::gameMusic, true},
    {"clickSound", recipes::click, false},
    {"timeCountDownSound", recipes::countdownTick, false},
    {"warningSound", recipes::warning, false},
    {"coinCollectSoundClip", recipes::coinHit, false},
    {"StarsSound", recipes::stars, false},
    {"coinCountingSoundClip", recipes::coinCounting, false},
    {"Cash", recipes::cash, false},
    {"levelFailedSoundClip", recipes::levelFailed, false},
    {"Lose", recipes::lose, false},
    {"levelCompletedSoundClip", recipes::levelCompleted, false},
    {"receiveCoinsSoundClip", recipes::receiveCoins, false},
}};

constexpr auto nameTable = [] {
    std::array<std::string_view, recipeTable.size()> names{};
    for (std::size_t i = 0; i < recipeTable.size(); ++i)
        names[i] = recipeTable[i].name;
    return names;
}();

// One slot per recipe, each made under its own once-flag: a thread making the music loops does
// not hold up another that wants a click.
std::array<std::once_flag, recipeTable.size()> s_made;
std::array<platform::AudioClipPtr, recipeTable.size()> s_clips;
// Set once a slot is filled, so another thread may read it without waiting on the once-flag.
std::array<std::atomic<bool>, recipeTable.size()> s_ready{};

} // namespace

std::span<const std::string_view> clipNames() {
    return nameTable;
}

platform::AudioClipPtr makeClip(std::string_view name) {
    for (std::size_t i = 0; i < recipeTable.size(); ++i) {
        const auto& recipe = recipeTable[i];
        if (recipe.name != name)
            continue;
        // Music is stored as 16-bit: the loops are long and the output is 16-bit anyway.
        std::call_once(s_made[i], [&] {
            s_clips[i] = recipe.make().toClip(std::string(recipe.name), recipe.isMusic);
            s_ready[i].store(true, std::memory_order_release);
        });
        return s_clips[i];
    }
    platform::debugLog("error: no game sound named \"" + std::string(name) +
                       "\"; see zarvello::sound::clipNames()");
    return nullptr;
}

namespace {
// The threads of startMakingClips(); their futures wait for them at exit.
struct Makers {
    std::future<void> menu, game, effects;
};
Makers& makers() {
    static Makers m;
    return m;
}
} // namespace

void startMakingClips() {
    static std::once_flag started;
    // Without threads the clips are made when first asked for (gameClips(), madeClip() meanwhile
    // answers nullptr, as it does for a clip still being made).
    if (!platform::hasWorkerThreads)
        return;
    std::call_once(started, [] {
        Makers& m = makers();
        m.menu = std::async(std::launch::async, [] { makeClip("menuMusic"); });
        m.game = std::async(std::launch::async, [] { makeClip("gamePLayMusic"); });
        m.effects = std::async(std::launch::async, [] {
            for (std::string_view name : nameTable)
                if (name != "menuMusic" && name != "gamePLayMusic")
                    makeClip(name);
        });
    });
}

platform::AudioClipPtr madeClip(std::string_view name) {
    for (std::size_t i = 0; i < recipeTable.size(); ++i)
        if (recipeTable[i].name == name)
            return s_ready[i].load(std::memory_order_acquire) ? s_clips[i] : nullptr;
    return nullptr;
}

const GameClips& gameClips() {
    static const GameClips clips = [] {
        // The two loops are most of the work: make them on their own threads beside the effects.
        // Each clip is still made once (makeClip's once-flags), whoever asks first.
        auto menu = std::async(platform::backgroundLaunch(), [] { return makeClip("menuMusic"); });
        auto game = std::async(platform::backgroundLaunch(), [] { return makeClip("gamePLayMusic"); });
        GameClips c;
        c.clickSound = makeClip("clickSound");
        c.timeCountDownSound = makeClip("timeCountDownSound");
        c.warningSound = makeClip("warningSound");
        c.coinCollectSoundClip = makeClip("coinCollectSoundClip");
        c.StarsSound = makeClip("StarsSound");
        c.coinCountingSoundClip = makeClip("coinCountingSoundClip");
        c.Cash = makeClip("Cash");
        c.levelFailedSoundClip = makeClip("levelFailedSoundClip");
        c.Lose = makeClip("Lose");
        c.levelCompletedSoundClip = makeClip("levelCompletedSoundClip");
        c.receiveCoinsSoundClip = makeClip("receiveCoinsSoundClip");
        c.menuMusic = menu.get();
        c.gamePLayMusic = game.get();
        return c;
    }();
    return clips;
}

} // namespace zarvello::sound
