#pragma once
// Two members of one duel in one process: each side has its own engine with the real
// "MultiPlayerGamePlay" scene, its own preference store and log, and its own game room client
// (NexoRoomClient) of the real room service in memory (tests/support/MemoryNexo.h), 30 ms away each
// way; all run on one simulated clock, a frame of each per 1/60 s. The profile record and the
// duel's static flags are process-wide, so each side's copy of them (every static of the registered
// classes' tables, ClassRegistry::saveStatics) is swapped in for its frame and out again after
// it, as if the two ran on two devices.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/CardsInventory.h"
#include "board/DragHandler.h"
#include "board/Registration.h"
#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Registration.h"
#include "duel/BotRoster.h"
#include "duel/DuelClaim.h"
#include "duel/MultiPlayerProfileScript.h"
#include "duel/MultiplayerBotScript.h"
#include "duel/MultiplayerChatMessaging.h"
#include "duel/MultiplayerCountdownTimer.h"
#include "duel/MultiplayerGameManager.h"
#include "duel/MultiplayerGameplayScript.h"
#include "duel/Registration.h"
#include "economy/Wallet.h"
#include "nexo/client/Client.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/engine/Scene.h"
#include "platform/prefs/MemoryPrefs.h"
#include "platform/room/NexoRoomClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "scenes/MultiPlayerGamePlayScene.h"
#include "scenes/Widgets.h"
#include "tests/support/MemoryNexo.h"
#include "tests/support/SceneFixture.h"

namespace dueltest {

using zarvello::MultiplayerBotScript;
using zarvello::MultiplayerChatMessaging;
using zarvello::MultiplayerGameManager;
using zarvello::MultiplayerGameplayScript;
using zarvello::PlayerInfo;

using zvtest::frameTime;

// One device: its log, store, clock and audio (zvtest::HeadlessDevice), its engine context (the
// current engine, the log in use, the routine clock), engine and room client.
struct Side : zvtest::HeadlessDevice {
    std::string name;
    platform::EngineContext context{nullptr, &log, {}};
    platform::Engine engine;
    platform::UiSystem ui{engine};
    platform::NexoRoomClient client;
    zvtest::MemoryLink& link;    // what the client sent, and its network
    std::int32_t actor = 0;      // its seat in the room
    std::function<void()> saved; // puts this side's statics back (ClassRegistry::saveStatics)
    int lobbyLoads = 0;

    Side(std::string n, zvtest::MemoryNexo& service)
        : name(std::move(n)), client(engine, platform::NexoRoomSettings{"memory://nexo/"}, service),
          link(service.lastLink()) {}

    void swapIn() {
        if (saved)
            saved();
        PlayerInfo::bind(&prefs, &clock);
        platform::useEngineContext(&context);
    }
    void swapOut() {
        saved = platform::ClassRegistry::saveStatics();
        platform::useEngineContext(nullptr);
    }
};

class DuelFixture : public ::testing::Test {
  public:
    std::unique_ptr<zvtest::MemoryNexo> network;
    std::vector<std::unique_ptr<Side>> sides;
    // The side whose values are in place through enter(), or null between such calls.
    Side* current = nullptr;
    // SetUp has already put the fee into the room's properties when a test body starts. `cards` is
    // read later, by addMember, so a test may set it before it adds members.
    int fee = 100;
    int cards = 4;

    void SetUp() override {
        // Every class whose statics a side holds as its own, registered before the first save.
        zarvello::core::registerCore();
        zarvello::board::registerBoard();
        zarvello::duel::registerDuel();
        PlayerInfo::resetForTest();
        MultiplayerBotScript::resetTimerForTest();
        platform::EventBase::resetTotalUnresolved();
        // A test may run SetUp again for a second case (after its TearDown): a service of its own.
        network = std::make_unique<zvtest::MemoryNexo>();
        network->latency = 0.03;
    }
    zvtest::MemoryNexo& service() { return *network; }
    // The duel's room on the service.
    const nexo::server::Room& serviceRoom() {
        auto names = service().roomNames();
        EXPECT_EQ(names.size(), 1u);
        return *service().room(names.front());
    }
    void TearDown() override {
        for (auto& s : sides) {
            enter(*s);
            s->engine.scenes().unloadAll();
            leave();
        }
        sides.clear();
        PlayerInfo::bind(nullptr, nullptr);
        PlayerInfo::resetForTest();
        zarvello::CardsInventory::isMultPlayerMode = false;
        zarvello::multiplayerIsVerticalCard = nullptr;
        MultiplayerGameplayScript::instance = nullptr;
        MultiplayerGameManager::instance = nullptr;
        MultiplayerChatMessaging::instance = nullptr;
        MultiplayerBotScript::instance = nullptr;
        zarvello::MultiplayerCountdownTimer::isTimerRunning = false;
        platform::setLog(nullptr);
    }

    void enter(Side& s) {
        current = &s;
        s.swapIn();
    }
    void leave() {
        current->swapOut();
        current = nullptr;
    }
    // Runs `f` with side `s`'s process-wide values in place.
    template <class F> auto on(Side& s, F&& f) {
        if (current == &s)
            return f(); // already in that side's context
        // Calls for the same side may nest, because the inner one just runs `f`. Calls for two
        // different sides must not, since leave() clears `current` instead of going back to the
        // outer side.
        enter(s);
        // The destructor saves the side's values after the result of `f` has been made, on
        // whichever path `f` returns. The result is passed by value, so callers return a pointer
        // and dereference it outside.
        struct Out {
            DuelFixture* self;
            ~Out() { self->leave(); }
        } out{this};
        return f();
    }

    // A member with a fresh profile that has paid the fee in the lobby.
    Side& addMember(const std::string& nickname, int coinsAfterFee = 900, bool bot = false) {
        auto& s = *sides.emplace_back(std::make_unique<Side>(nickname, service()));
        s.swapIn();
        PlayerInfo::resetForTest();
        PlayerInfo::bind(&s.prefs, &s.clock);
        PlayerInfo::Init();
        PlayerInfo::player_Name = nickname;
        PlayerInfo::coins = coinsAfterFee + fee;
        PlayerInfo::multPlayerTotalRings = cards;
        PlayerInfo::isBotModeActive = bot;
        // Paid as the lobby pays it: pending until the match begins.
        zarvello::economy::Wallet(s.engine.events()).payStake(fee);
        s.serve(s.engine);
        s.engine.services().room = &s.client;
        s.engine.random().seed(static_cast<std::uint64_t>(sides.size() * 7919));
        Side* self = &s;
        s.engine.scenes().setBuildList({
            {zarvello::ProductInfo::MultiPlayerGamePlay, zarvello::buildMultiPlayerGamePlayScene},
            {zarvello::ProductInfo::MultiplayerLobby,
             [self](platform::Scene& scene) {
                 ++self->lobbyLoads;
                 zarvello::ui::canvas(scene);
             }},
        });
        seat(s, {{"ImageId", 2}, {"FlagName", std::string("fr")}, {"XP", 3}, {"FB", nickname}});
        s.swapOut();
        MultiplayerBotScript::instance = nullptr;
        return s;
    }

    // Takes `s` into the duel's room as the lobby would have (the first member creates it, the
    // next finds it), with its player table, before any scene exists: every member has heard
    // all there is to hear by the time the duel scene starts.
    void seat(Side& s, const nexo::PropertyList& profile) {
        s.client.setNickname(s.name);
        s.client.setAppVersion("duel");
        ASSERT_TRUE(s.client.connect().ok());
        settle([&] { return s.client.state() == nexo::ClientState::ConnectedToMaster; });
        if (sides.size() == 1) {
            nexo::RoomOptions room;
            room.maxPlayers = 2;
            room.playerTtlMs = 5000;
            room.emptyRoomTtlMs = 60000;
            room.properties = {{"WinCoins", fee}};
            room.lobbyProperties = {"WinCoins"};
            ASSERT_TRUE(s.client.createRoom(room).ok());
        } else {
            ASSERT_TRUE(s.client.joinRandom({{"WinCoins", fee}}, 2).ok());
        }
        settle([&] { return s.client.inRoom(); });
        ASSERT_TRUE(s.client.inRoom());
        s.actor = s.client.currentRoom()->localActor;
        ASSERT_TRUE(s.client.setPlayerProperties(s.actor, profile).ok());
        settle([&] {
            for (auto& other : sides)
                if (const nexo::Member* m = other->client.currentRoom()->member(s.actor);
                    !m || !nexo::findInt(m->properties, "XP"))
                    return false;
            return true;
        });
    }
    // Runs the service and every client's delivery until `done` (at most two seconds).
    void settle(const std::function<bool()>& done) {
        for (int i = 0; i < 120 && !done(); ++i) {
            service().advance(frameTime);
            for (auto& other : sides)
                other->client.nexoClient().poll();
        }
    }

    void startAll() {
        for (auto& s : sides)
            on(*s, [&] { s->engine.start(); });
    }
    void frame() {
        service().advance(0);
        for (auto& s : sides)
            on(*s, [&] { s->engine.tick(frameTime); });
        service().advance(frameTime);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
    int framesUntil(const std::function<bool()>& condition, int limit = 60 * 60) {
        for (int i = 1; i <= limit; ++i) {
            frame();
            if (condition())
                return i;
        }
        return -1;
    }

    // What a side's controller and board hold (read with its values swapped in).
    MultiplayerGameplayScript& duel(Side& s) {
        return *on(s, [] { return MultiplayerGameplayScript::instance; });
    }
    MultiplayerGameManager& board(Side& s) {
        return *on(s, [] { return MultiplayerGameManager::instance; });
    }
    int coins(Side& s) {
        return on(s, [] { return PlayerInfo::coins; });
    }
    int savedCoins(Side& s) { return s.prefs.getInt("coins", -1); }
    // The stake a restart after a crash would give back (0: none).
    int pendingStake(Side& s) { return s.prefs.getInt(zarvello::economy::Wallet::PENDING_STAKE_KEY, 0); }
    bool cardUp(Side& s) {
        auto& d = duel(s);
        return d.buzzerButton && d.buzzerButton->activeSelf();
    }
    std::string cardOnShow(Side& s) {
        auto& b = board(s);
        const zarvello::card* c = on(s, [&] { return b.shownCard(); });
        return c ? c->id : "";
    }

    // Puts the cups of the card on show into its order (as the auto-fill does) and presses the
    // buzzer, in side `s`'s frame context; the press is delivered in the next frame.
    void solveAndBuzz(Side& s) {
        // An ASSERT in here ends only this lambda: the failure is recorded, but the calling test
        // goes on.
        on(s, [&] {
            auto& b = *MultiplayerGameManager::instance;
            const zarvello::card* shown = b.shownCard();
            ASSERT_NE(shown, nullptr);
            platform::GameObject* line =
                b.isVerticalCard ? b.CupsOnTheTableVertical : b.CupsOnTheTableHorizontal;
            // The id's digits count cups from 1 and `cards` counts from 0. For an id starting
            // "31", cards[2] goes to the first slot and cards[0] to the second.
            for (std::size_t i = 0; i < shown->id.size(); ++i)
                b.cards[static_cast<std::size_t>(shown->id[i] - '1')]->setParent(line->child(i));
            // Comes after the last cup is placed and before the press, so the inventory is brought
            // up to date with the finished order.
            b.cardInventoryScript->HasChanged();
            platform::click(s.engine, *MultiplayerGameplayScript::instance->buzzerButton);
        });
    }
    // The press takes effect in the next frame, so run one before checking its result.
    void click(Side& s, platform::GameObject& target) {
        on(s, [&] { platform::click(s.engine, target); });
    }
};

} // namespace dueltest
