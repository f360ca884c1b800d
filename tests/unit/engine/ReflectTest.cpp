#include <gtest/gtest.h>

#include "Probe.h"

using namespace platform;

namespace {
struct Card {
    std::string id;
    bool isVertical = false;
    static const ClassInfo& classInfo() {
        static const ClassInfo info =
            Reflect<Card>("card").field("id", &Card::id).field("isVertical", &Card::isVertical).build();
        return info;
    }
};

class Deck : public Component {
  public:
    std::vector<Card> cards{{"12345", false}, {"54321", true}};
    float timer = 15;
    int count = 0;
    GameObject* target = nullptr;
    std::string lastName;
    void add(int n) { count += n; }
    void name(const std::string& s) { lastName = s; }
    const ClassInfo& reflection() const override {
        static const ClassInfo info = Reflect<Deck>("Deck")
                                          .field("cardsInventoryItems", &Deck::cards)
                                          .field("timer", &Deck::timer)
                                          .field("count", &Deck::count)
                                          .field("target", &Deck::target)
                                          .op("add", &Deck::add)
                                          .op("name", &Deck::name)
                                          .build();
        return info;
    }
};

int s_level = 1;
} // namespace

TEST(Reflect, ReadsAndWritesFieldsByDottedPath) {
    GameObject root("root");
    auto& holder = root.addChild("holder");
    Deck& deck = holder.addComponent<Deck>();
    deck.target = &holder;
    const ClassInfo& info = deck.reflection();
    void* self = info.fromComponent(&deck);

    EXPECT_EQ(info.resolve(self, "cardsInventoryItems.1.id")
                  .type->get(info.resolve(self, "cardsInventoryItems.1.id").address),
              Value("54321"));
    Place timer = info.resolve(self, "timer");
    EXPECT_EQ(timer.type->set(timer.address, Value(3.5)), "");
    EXPECT_FLOAT_EQ(deck.timer, 3.5f);
    Place target = info.resolve(self, "target");
    EXPECT_EQ(target.type->get(target.address), Value("/holder"));
    Value list = info.resolve(self, "cardsInventoryItems")
                     .type->get(info.resolve(self, "cardsInventoryItems").address);
    ASSERT_TRUE(list.isList());
    EXPECT_EQ(list.asList().size(), 2u);

    struct Bad {
        const char* path;
    } missing[] = {{"nope"}, {"cardsInventoryItems.9.id"}, {"cardsInventoryItems.x"}, {"timer.sub"}};
    for (auto& m : missing)
        EXPECT_FALSE(info.resolve(self, m.path)) << m.path;

    Place count = info.resolve(self, "count");
    EXPECT_NE(count.type->set(count.address, Value("seven")), "");
    EXPECT_NE(count.type->set(count.address, Value(1e12)), "");
    EXPECT_EQ(deck.count, 0);
}

TEST(Reflect, CallsOperationsWithCheckedArguments) {
    GameObject holder("holder");
    Deck& deck = holder.addComponent<Deck>();
    std::string error;
    callOperation(deck, "add", {Value(4)}, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(deck.count, 4);
    callOperation(deck, "name", {Value("Ada")}, &error);
    EXPECT_EQ(deck.lastName, "Ada");

    struct Case {
        const char* op;
        ValueList args;
    } bad[] = {{"add", {}}, {"add", {Value("x")}}, {"missing", {}}, {"name", {Value(3)}}};
    for (auto& c : bad) {
        error.clear();
        callOperation(deck, c.op, c.args, &error);
        EXPECT_NE(error, "") << c.op;
    }
    EXPECT_EQ(deck.count, 4);
}

TEST(Reflect, StaticTablesAreFoundByName) {
    static const ClassInfo info = Reflect<Deck>("StaticRecord").staticField("player_Level", &s_level).build();
    ClassRegistry::add(info);
    const ClassInfo* found = ClassRegistry::find("StaticRecord");
    ASSERT_NE(found, nullptr);
    Place p = found->resolve(nullptr, "player_Level");
    EXPECT_EQ(p.type->set(p.address, Value(3)), "");
    EXPECT_EQ(s_level, 3);
    EXPECT_EQ(ClassRegistry::find("Nothing"), nullptr);
}
