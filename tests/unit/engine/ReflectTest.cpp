/*
 * Reaches fields, operations and statics of C++ types by name, through tables built once per
 * class. A component is turned into an untyped self pointer, a dotted path is resolved from it to
 * a Place (a type and an address), and values are read or written through that pair as Value.
 * Operations are called by name with callOperation, while statics go through ClassRegistry, which
 * is shared by the tests, so each registered table has its own name. Writes are checked first: a
 * refused one leaves the target as it was and reports an error.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Probe.h"

using namespace platform;

namespace {
// A plain value rather than a component, so its table comes from a static function instead of the
// virtual reflection() that Deck overrides. It describes the elements of Deck::cards.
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
    // One table serves every Deck: it holds member pointers, not addresses, so the object has to
    // be supplied separately when a path is resolved.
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
    // A void pointer carries no type, so the table itself converts the Component pointer into the
    // address its fields are reached from.
    void* self = info.fromComponent(&deck);

    // List indexes in a path count from zero: step 1 picks the second card, whose id is "54321".
    EXPECT_EQ(info.resolve(self, "cardsInventoryItems.1.id")
                  .type->get(info.resolve(self, "cardsInventoryItems.1.id").address),
              Value("54321"));
    Place timer = info.resolve(self, "timer");
    EXPECT_TRUE(timer.type->set(timer.address, Value(3.5)).ok());
    EXPECT_FLOAT_EQ(deck.timer, 3.5f);
    // An object reference reads as its path in the tree. The root's own name is left out, so
    // holder under root gives "/holder".
    Place target = info.resolve(self, "target");
    EXPECT_EQ(target.type->get(target.address), Value("/holder"));
    Value list = info.resolve(self, "cardsInventoryItems")
                     .type->get(info.resolve(self, "cardsInventoryItems").address);
    ASSERT_TRUE(list.isList());
    EXPECT_EQ(list.asList().size(), 2u);

    struct Bad {
        const char* path;
    } missing[] = {{"nope"}, {"cardsInventoryItems.9.id"}, {"cardsInventoryItems.x"}, {"timer.sub"}};
    // An unknown field, an index past the two cards, an index that is no number and a step below a
    // plain float each give a Place that tests false.
    for (auto& m : missing)
        EXPECT_FALSE(info.resolve(self, m.path)) << m.path;

    // An integer field takes whole numbers only (3.0 is one), inside its range; a refused value
    // changes nothing and the error says why.
    Place count = info.resolve(self, "count");
    // The rows run in order on the same deck, so each "after" builds on the previous one. The low
    // 32 bits of 2^40 are all zero, so a silent truncation would also leave 0; the error text is
    // what proves that row was refused.
    struct Write {
        Value value;
        const char* error; // empty: accepted
        int after;
    } writes[] = {{Value("seven"), "expected a number, got a string", 0},
                  {Value(1e12), "value out of range", 0},
                  {Value(2.5), "expected a whole number, got 2.5", 0},
                  {Value(std::int64_t(1) << 40), "value out of range", 0},
                  {Value(3.0), "", 3},
                  {Value(-4), "", -4}};
    for (auto& w : writes) {
        auto written = count.type->set(count.address, w.value);
        EXPECT_EQ(written.ok() ? std::string() : written.message(), w.error);
        EXPECT_EQ(deck.count, w.after);
    }
}

TEST(Reflect, CallsOperationsWithCheckedArguments) {
    GameObject holder("holder");
    Deck& deck = holder.addComponent<Deck>();
    EXPECT_TRUE(callOperation(deck, "add", {Value(4)}).ok());
    EXPECT_EQ(deck.count, 4);
    EXPECT_TRUE(callOperation(deck, "name", {Value("Ada")}).ok());
    EXPECT_EQ(deck.lastName, "Ada");

    // The argument count is checked as well as each argument's type, and messages number arguments
    // from 1.
    struct Case {
        const char* op;
        ValueList args;
        const char* error;
    } bad[] = {{"add", {}, "\"add\" takes 1 argument(s), 0 given"},
               {"add", {Value("x")}, "\"add\": argument 1: expected a number, got a string"},
               {"add", {Value(2.5)}, "\"add\": argument 1: expected a whole number, got 2.5"},
               {"missing", {}, "Deck has no operation \"missing\""},
               {"name", {Value(3)}, "\"name\": argument 1: expected a string, got a number"}};
    for (auto& c : bad) {
        auto called = callOperation(deck, c.op, c.args);
        ASSERT_FALSE(called.ok()) << c.op;
        EXPECT_EQ(called.message(), c.error);
    }
    // Still the 4 from the first call: no refused "add" ran, not even with 2.5 cut down to 2,
    // which would have made 6.
    EXPECT_EQ(deck.count, 4);
}

TEST(Reflect, StaticTablesAreFoundByName) {
    static const ClassInfo info = Reflect<Deck>("StaticRecord").staticField("player_Level", &s_level).build();
    ClassRegistry::add(info);
    const ClassInfo* found = ClassRegistry::find("StaticRecord");
    ASSERT_NE(found, nullptr);
    // No object is needed here, since a static field's address comes from the variable itself and
    // not from self.
    Place p = found->resolve(nullptr, "player_Level");
    EXPECT_TRUE(p.type->set(p.address, Value(3)).ok());
    EXPECT_EQ(s_level, 3);
    EXPECT_EQ(ClassRegistry::find("Nothing"), nullptr);
}

namespace {
int s_savedLevel = 1;
std::string s_savedName = "Ada";
const int* s_savedPointer = nullptr;
std::vector<int> s_savedList = {1, 2};
} // namespace

// The statics of every registered class, static fields and saved-only ones alike, are put back
// as they were when saved, however they changed since; a second save holds the newer values.
TEST(Reflect, StaticsAreSavedAndRestoredThroughTheRegistry) {
    static const ClassInfo first = Reflect<Deck>("SavedRecord")
                                       .staticField("level", &s_savedLevel)
                                       .staticField("name", &s_savedName)
                                       .build();
    // staticState takes no name, so the pointer is saved and restored but cannot be reached by a
    // path; only "list" counts as a field.
    static const ClassInfo second =
        Reflect<Deck>("SavedState").staticState(&s_savedPointer).staticField("list", &s_savedList).build();
    ClassRegistry::add(first);
    ClassRegistry::add(second);
    EXPECT_EQ(second.fields.size(), 1u) << "a saved-only static is no field";
    static const int target = 7;
    auto restore = ClassRegistry::saveStatics();
    s_savedLevel = 9;
    s_savedName = "Bo";
    s_savedPointer = &target;
    s_savedList.push_back(3);
    // Taken while the changed values are in place and before the first restore runs. Each snapshot
    // must hold its own copies: the older one brings back {1, 2}, and the newer one still yields
    // {1, 2, 3} afterwards.
    auto restoreNewer = ClassRegistry::saveStatics();
    restore();
    EXPECT_EQ(s_savedLevel, 1);
    EXPECT_EQ(s_savedName, "Ada");
    EXPECT_EQ(s_savedPointer, nullptr);
    EXPECT_EQ(s_savedList, (std::vector<int>{1, 2}));
    restoreNewer();
    EXPECT_EQ(s_savedLevel, 9);
    EXPECT_EQ(s_savedName, "Bo");
    EXPECT_EQ(s_savedPointer, &target);
    EXPECT_EQ(s_savedList, (std::vector<int>{1, 2, 3}));
}

namespace {
// A gauge whose level only its setter may change: it clamps and counts the writes.
class Gauge : public Component {
  public:
    int level() const { return m_level; }
    // Counts every call, even one that leaves the level unchanged, so writes shows whether the
    // setter was reached at all.
    void setLevel(int v) {
        m_level = std::clamp(v, 0, 10);
        ++writes;
    }
    int writes = 0;
    const ClassInfo& reflection() const override {
        // The level is bound to its getter and setter rather than to m_level, so a write through
        // the table cannot skip the clamp.
        static const ClassInfo info = Reflect<Gauge>("Gauge")
                                          .property("level", &Gauge::level, &Gauge::setLevel)
                                          .enabledProperty()
                                          .build();
        return info;
    }

  private:
    int m_level = 3;
};
} // namespace

TEST(Reflect, PropertiesWriteThroughTheirSetterAfterTheSameChecks) {
    GameObject holder("holder");
    Gauge& gauge = holder.addComponent<Gauge>();
    const ClassInfo& info = gauge.reflection();
    void* self = info.fromComponent(&gauge);
    Place level = info.resolve(self, "level");
    ASSERT_TRUE(level);
    EXPECT_EQ(level.type->get(level.address), Value(3));

    // 42 is a valid int, so the checks pass and the write reports success, although the setter
    // then stores 10.
    EXPECT_TRUE(level.type->set(level.address, Value(42)).ok());
    EXPECT_EQ(gauge.level(), 10); // the setter clamped it
    EXPECT_FALSE(level.type->set(level.address, Value(2.5)).ok());
    EXPECT_FALSE(level.type->set(level.address, Value("x")).ok());
    EXPECT_EQ(gauge.writes, 1); // a refused value never reaches the setter

    Place enabled = info.resolve(self, "enabled");
    ASSERT_TRUE(enabled);
    // The flag belongs to the component base, not to Gauge; enabledProperty() makes it writable by
    // path, and enabled() sees the change.
    EXPECT_TRUE(enabled.type->set(enabled.address, Value(false)).ok());
    EXPECT_FALSE(gauge.enabled());
}
