// Every scene of the game's build list, built as the game builds it (its registrations, its room
// client on the service in memory): every button binding reaches its operation, no event was
// bound to an operation that does not exist, and every button is a touch target of at least 96
// reference pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/Registration.h"
#include "core/ProductInfo.h"
#include "core/Registration.h"
#include "duel/Registration.h"
#include "economy/Registration.h"
#include "platform/room/NexoRoomClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiReflect.h"
#include "scenes/Registration.h"
#include "scenes/SceneList.h"
#include "social/Registration.h"
#include "tests/support/MemoryNexo.h"
#include "tests/support/SceneFixture.h"
#include "tests/support/Wiring.h"

namespace {

// Each scene of the list, by name, with the bindings it has at least (its buttons and fields);
// a scene added to the list and not here fails the count of the table.
struct Case {
    std::string name;
    std::size_t bindings;
};
const std::vector<Case> scenes = {{zarvello::ProductInfo::SplashScene, 0},
                                  {zarvello::ProductInfo::MainMenu, 60},
                                  {zarvello::ProductInfo::SinglePlayer, 11},
                                  {zarvello::ProductInfo::MultiplayerLobby, 4},
                                  {zarvello::ProductInfo::MultiPlayerGamePlay, 20}};

class SceneWiring : public zvtest::SceneFixture, public ::testing::WithParamInterface<Case> {
  public:
    zvtest::MemoryNexo service;
    std::unique_ptr<platform::NexoRoomClient> room;

    void SetUp() override {
        SceneFixture::SetUp();
        platform::registerUi();
        zarvello::core::registerCore();
        zarvello::board::registerBoard();
        zarvello::duel::registerDuel();
        zarvello::economy::registerEconomy();
        zarvello::social::registerSocial();
        zarvello::scenes::registerScenes(engine.scenes());
        room = std::make_unique<platform::NexoRoomClient>(
            engine, platform::NexoRoomSettings{"memory://nexo/"}, service);
    }
    void TearDown() override {
        SceneFixture::TearDown();
        room.reset();
    }
};

} // namespace

TEST_P(SceneWiring, BindingsResolveAndButtonsAreLargeEnough) {
    engine.start();
    engine.scenes().load(GetParam().name);
    frame(); // the first scene's frame; the one asked for is switched in at its end
    frame();
    const platform::Scene* active = engine.scenes().active();
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->name(), GetParam().name);
    const platform::GameObject& root = active->root();
    EXPECT_EQ(zvtest::unresolvedBindings(root), std::vector<std::string>{});
    EXPECT_GE(platform::collectBindings(root).size(), GetParam().bindings) << "the scene is built";
    EXPECT_EQ(platform::EventBase::totalUnresolved(), 0u);
    for (auto* button : root.getComponentsInChildren<platform::Button>(true)) {
        const platform::Vec2 size = button->gameObject().rect.sizeDelta;
        EXPECT_GE(std::min(size.x, size.y), 96.0f) << button->gameObject().path();
    }
}

TEST(SceneWiringTable, CoversEverySceneOfTheBuildList) {
    const auto list = zarvello::buildList();
    ASSERT_EQ(list.size(), scenes.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].name, scenes[i].name);
}

INSTANTIATE_TEST_SUITE_P(EveryScene, SceneWiring, ::testing::ValuesIn(scenes),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });
