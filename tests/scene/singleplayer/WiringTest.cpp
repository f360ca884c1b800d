// Every button binding of the scene and the page resolves, every controller field the scene must
// fill is filled, and no controller instance outlives its scene.
#include "tests/support/Wiring.h"
#include "SinglePlayerFixture.h"

using namespace sptest;

using zvtest::emptyFields;
using zvtest::unresolvedBindings;

// Both helpers hand back lists of names, which are compared with an empty list and not counted, so
// a failure prints what is unbound or unfilled. The level has to be running first: `startLevel`
// returns the live controller, and `bar()` reaches the power-ups through it.
TEST_F(SinglePlayerFixture, SceneBindingsResolveAndControllerFieldsAreFilled) {
    auto& level = startLevel(1);
    auto& root = engine.scenes().active()->root();
    EXPECT_EQ(unresolvedBindings(root), std::vector<std::string>{});
    EXPECT_EQ(platform::EventBase::totalUnresolved(), 0u);
    std::size_t bindings = platform::collectBindings(root).size();
    EXPECT_GE(bindings, 11u); // pause, four power-ups, resume and menu, five end controls
    EXPECT_EQ(emptyFields(level), std::vector<std::string>{});
    EXPECT_EQ(emptyFields(bar()), std::vector<std::string>{});
    EXPECT_EQ(emptyFields(*level.cardInventoryScript), std::vector<std::string>{});
    EXPECT_EQ(level.cards.size(), 5u);
    EXPECT_EQ(level.cardParentSlot.size(), 5u);
    EXPECT_EQ(level.horizontalCardSlots.size(), 5u);
    EXPECT_EQ(level.verticalCardSlots.size(), 5u);
    EXPECT_GE(level.stars.size(), 3u);
    // Names count from 1 and indices from 0: `cards[2]` must be called "3". The fixture's
    // `cup('3')` computes '3' - '1' = 2 and trusts this order, so reordering the list would make
    // every drag test move the wrong cup.
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(level.cards[k]->name(), std::to_string(k + 1));
        EXPECT_EQ(level.cards[k]->parent(), level.cardParentSlot[k]);
        EXPECT_TRUE(level.cardParentSlot[k]->compareTag("Player"));
    }
    for (auto* cardObject : {level.verticalCard, level.horizontalCard}) {
        auto* animator = cardObject->getComponent<platform::Animator>();
        ASSERT_NE(animator, nullptr);
        EXPECT_TRUE(animator->hasClip(cardObject == level.verticalCard ? "VerticalCardAchievedAnim"
                                                                       : "HorizontalCardAchievedAnim"));
    }
    // An id holds one character per slot. `solveByDragging` drops the cup named by character i on
    // child i of the table, so a sixth character would ask for a slot beyond the five.
    for (auto& c : level.cardInventoryScript->cardsInventoryItems)
        EXPECT_EQ(c.id.size(), 5u);
}

TEST_F(SinglePlayerFixture, PageBindingsResolveAndButtonFieldsAreFilled) {
    engine.start();
    frames(2);
    auto& root = engine.scenes().active()->root();
    EXPECT_EQ(unresolvedBindings(root), std::vector<std::string>{});
    ASSERT_NE(zarvello::LevelManagerScript::instance, nullptr);
    EXPECT_EQ(emptyFields(*zarvello::LevelManagerScript::instance), std::vector<std::string>{});
    EXPECT_TRUE(static_cast<bool>(zarvello::LevelManagerScript::instance->buttonPrefab));
    // The manager's own fields say nothing about its buttons, so each child of the button parent
    // is checked through its own component.
    for (auto& child : zarvello::LevelManagerScript::instance->buttonParent->children())
        EXPECT_EQ(emptyFields(*child->getComponent<zarvello::LevelButtonScript>()),
                  std::vector<std::string>{});
}

TEST_F(SinglePlayerFixture, TouchTargetsAreAtLeast96Pixels) {
    startLevel(1);
    for (auto* b : engine.scenes().active()->root().getComponentsInChildren<platform::Button>()) {
        // The shorter side decides: a button of 300 by 80 fails on its 80.
        platform::Rect r = b->gameObject().worldRect();
        EXPECT_GE(std::min(r.w, r.h), 96) << b->gameObject().path();
    }
    // Cups are dragged, not pressed, so they are taken from the level's own list.
    for (auto* c : gm().cards) {
        platform::Rect r = c->worldRect();
        EXPECT_GE(std::min(r.w, r.h), 96) << c->path();
    }
}

// The controllers' static pointers would dangle if a scene went without clearing them. A load
// takes effect at the end of a frame, so frames run between `load` and the checks, while
// `unloadAll` is checked with no frame after it.
TEST_F(SinglePlayerFixture, NoInstanceOutlivesItsScene) {
    engine.start();
    frames(2);
    EXPECT_NE(zarvello::LevelManagerScript::instance, nullptr);
    engine.scenes().load(zarvello::ProductInfo::SinglePlayer);
    frames(2);
    EXPECT_EQ(zarvello::LevelManagerScript::instance, nullptr);
    EXPECT_NE(zarvello::GameManager::instance, nullptr);
    engine.scenes().load(zarvello::ProductInfo::MainMenu);
    frame();
    EXPECT_EQ(zarvello::GameManager::instance, nullptr);
    // A static flag survives its scene unless something resets it; left true, it would tell the
    // next scene that a game is running.
    EXPECT_FALSE(zarvello::GameManager::isGameStarted);
    engine.scenes().unloadAll();
    EXPECT_EQ(zarvello::LevelManagerScript::instance, nullptr);
    EXPECT_EQ(zarvello::DragHandler::itemBeingDragged, nullptr);
}

// Registration comes before the lookup by name, and the level before the reads, because `instance`
// holds nothing until a controller is alive.
TEST_F(SinglePlayerFixture, StaticStateIsReachableByClassName) {
    zarvello::board::registerBoard();
    startLevel(1);
    const platform::ClassInfo* info = platform::ClassRegistry::find("GameManager");
    ASSERT_NE(info, nullptr);
    for (const char* name : {"isGameStarted", "isVerticalCard", "instance"}) {
        // Static members belong to no object, hence the null owner.
        platform::Place place = info->resolve(nullptr, name);
        ASSERT_TRUE(place) << name;
        EXPECT_FALSE(place.type->get(place.address).isNull()) << name;
    }
    // Beyond being reachable, the place must show the live value: the level is running, so it
    // reads true.
    EXPECT_EQ(
        info->resolve(nullptr, "isGameStarted").type->get(info->resolve(nullptr, "isGameStarted").address),
        platform::Value(true));
    EXPECT_NE(platform::ClassRegistry::find("CardsInventory"), nullptr);
    EXPECT_NE(platform::ClassRegistry::find("DragHandler"), nullptr);
    EXPECT_NE(platform::ClassRegistry::find("LevelManagerScript"), nullptr);
}
