// Writes the duel's screenshots of docs/look.md through the offscreen backend, from Ada's device in
// a duel against Bo over the room in memory: in play (cups on the table, Bo's chat line), Bo's
// claim, the results with the coins flying, and the rematch offer. Usage: duel_shots <folder>
#include <cstdio>

#include "DuelFixture.h"
#include "platform/render/RenderBackend.h"

namespace {

std::string g_folder = ".";

class Shots : public dueltest::DuelFixture {
  public:
    void TestBody() override {
        cards = 3;
        platform::WindowDef def;
        def.width = 960;
        def.height = 540;
        auto backend = platform::makeRenderBackend("offscreen", def);
        ASSERT_TRUE(backend);
        auto& a = addMember("Ada");
        auto& b = addMember("Bo");
        a.engine.addSystem(&backend->system());
        startAll();
        ASSERT_GT(framesUntil([&] { return cardUp(a) && cardUp(b); }, 600), 0);
        auto shot = [&](const char* name) {
            frame();
            if (auto written = backend->screenshot(g_folder + "/" + name); !written.ok())
                std::fprintf(stderr, "%s\n", written.message().c_str());
        };
        // Two cups on the table and Bo's line beside his card.
        on(a, [&] {
            auto& board = *dueltest::MultiplayerGameManager::instance;
            const zarvello::card* shown = board.shownCard();
            auto* line = board.isVerticalCard ? board.CupsOnTheTableVertical : board.CupsOnTheTableHorizontal;
            for (std::size_t i = 0; i < 2; ++i)
                board.cards[static_cast<std::size_t>(shown->id[i] - '1')]->setParent(line->child(i));
        });
        on(b, [] { dueltest::MultiplayerChatMessaging::instance->chatButtonClicked(0); });
        seconds(0.3);
        shot("look-duel-play.png");
        solveAndBuzz(b);
        seconds(0.7);
        shot("look-duel-claim.png");
        for (int i = 0; i < 2; ++i) {
            ASSERT_GT(framesUntil([&] { return cardUp(a) && cardUp(b); }, 600), 0);
            solveAndBuzz(a);
        }
        ASSERT_GT(framesUntil([&] { return duel(a).isGameEnded; }, 300), 0);
        seconds(2.75);
        shot("look-duel-results.png");
        ASSERT_GT(framesUntil([&] { return duel(b).rematchPanelActive; }, 300), 0);
        click(b, duel(b).rematchButton->gameObject());
        seconds(0.5);
        shot("look-duel-rematch.png");
        a.engine.removeSystem(&backend->system());
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        g_folder = argv[1];
    Shots shots;
    shots.SetUp();
    shots.TestBody();
    shots.TearDown();
    return 0;
}
