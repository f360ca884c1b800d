// The flag picker: the row of 249 flags in code order, the white outline on the chosen one, and
// a pick that every profile box shows at once. The flag lookup behind it takes either case and
// the regional codes of the simulated opponent.
#include "social/FlagPicker.h"
#include "ProfileFixture.h"
#include "platform/engine/Object.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "social/CountriesFlags.h"
#include "social/CountryNames.h"

using namespace profiletest;
using zarvello::CountriesFlags;
using zarvello::FlagButton;
using zarvello::PlayerInfo;

namespace {

// The row is read through its children, so button() and whiteOutlines() need openPicker() to have
// run first: opening the picker is what builds the buttons. Child i holds the flag at position i
// of the code list, which lets tests turn a code into a button index.
struct FlagPicker : ProfileFixture {
    platform::GameObject& row() { return find("/Canvas/FlagPicker/Panel/Flags/Row"); }
    FlagButton& button(std::size_t i) { return *row().child(i)->getComponent<FlagButton>(); }
    // Anything the menu should start with, such as PlayerInfo::flagName or geoip.holdAnswers, has
    // to be set before this call, because openMenu() already runs the first frame and with it the
    // detection's first request. click() runs a frame of its own; the one at the end gives the
    // opened picker a second frame before a test reads it.
    void openPicker() {
        openMenu();
        click("/Canvas/Home/Profile");
        click("/Canvas/ProfilePopUp/Panel/EditFlag");
        frame();
    }
    // The indices of the buttons whose outline is white.
    std::vector<std::size_t> whiteOutlines() {
        // All matches are collected instead of stopping at the first, so comparing with a
        // one-element list proves both which flag is white and that no other one is. A gold
        // outline does not count.
        std::vector<std::size_t> white;
        for (std::size_t i = 0; i < row().childCount(); ++i)
            if (button(i).flagOutline->color == platform::colors::white)
                white.push_back(i);
        return white;
    }
};

} // namespace

TEST(CountriesFlags, TheCodesAreTheAlphabeticalIsoList) {
    const auto& codes = CountriesFlags::countryCodes;
    EXPECT_EQ(codes.size(), 249u);
    EXPECT_EQ(codes.front(), "AD");
    EXPECT_EQ(codes.back(), "ZW");
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // adjacent_find compares neighbours only. That is enough to rule out duplicates because the
    // list was just checked to be sorted, which puts equal codes side by side.
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
    for (auto code : codes)
        EXPECT_TRUE(code.size() == 2 && std::isupper(code[0]) && std::isupper(code[1])) << code;
}

// This runs on the fixture, not as a plain TEST, because the lookup returns sprites and SetUp() is
// what registers the flag pictures.
TEST_F(ProfileFixture, EveryCodeAndEveryRegionOfTheBotHasAFlagInEitherCase) {
    for (auto code : CountriesFlags::countryCodes) {
        std::string lower{static_cast<char>(std::tolower(code[0])), static_cast<char>(std::tolower(code[1]))};
        EXPECT_TRUE(CountriesFlags::hasFlag(code)) << code;
        // The null check comes before the comparison: two failed lookups would both give null and
        // compare equal.
        ASSERT_NE(CountriesFlags::flagSprite(lower), nullptr) << lower;
        EXPECT_EQ(CountriesFlags::flagSprite(code), CountriesFlags::flagSprite(lower)) << code;
    }
    for (const char* region : {"gb-eng", "gb-nir", "gb-sct", "gb-wls", "kosovo", "GB-SCT"})
        EXPECT_NE(CountriesFlags::flagSprite(region), nullptr) << region;
    // Near misses as well as plain unknowns: "gb-xyz" must not fall back to the flag of GB, and
    // "../pk" must not be reduced to "pk".
    for (const char* none : {"", "QX", "XX", "../pk", "gb-xyz"})
        EXPECT_FALSE(CountriesFlags::hasFlag(none)) << none;
}

TEST_F(FlagPicker, ListsEveryFlagInCodeOrderWithTheChosenOneWhite) {
    PlayerInfo::flagName = "PK";
    openPicker();
    auto& example = component<zarvello::Example>("/Canvas/FlagPicker/Panel/Flags");
    EXPECT_EQ(example.buttonsCount, 249);
    // 249 * 130 + 60 gives 32430, so a change to the number of codes moves this width together
    // with the counts and the last index, 248.
    EXPECT_FLOAT_EQ(row().rect.sizeDelta.x, 249 * 130 + 60);
    ASSERT_EQ(row().childCount(), 249u);
    EXPECT_EQ(button(0).flagName, "AD");
    EXPECT_EQ(row().child(0)->name(), "0");
    EXPECT_EQ(button(248).flagName, "ZW");
    EXPECT_EQ(row().child(248)->name(), "248");
    EXPECT_EQ(spriteOf(button(0).flagSprite), "flag/ad");
    EXPECT_EQ(spriteOf(button(248).flagSprite), "flag/zw");
    // The expected index is looked up in the code list, not written as a number, so it ties the
    // outline to the list's own order.
    auto pk = std::find(CountriesFlags::countryCodes.begin(), CountriesFlags::countryCodes.end(), "PK");
    EXPECT_EQ(whiteOutlines(),
              std::vector<std::size_t>{static_cast<std::size_t>(pk - CountriesFlags::countryCodes.begin())});
}

TEST_F(FlagPicker, PickingMovesTheOutlineAndUpdatesEveryBox) {
    PlayerInfo::flagName = "PK";
    openPicker();
    click("/Canvas/FlagPicker/Panel/Flags/Row/2"); // AF, inside the view without scrolling
    EXPECT_EQ(PlayerInfo::flagName, "AF");
    EXPECT_EQ(prefs.getString("flagName", "?"), "AF");
    EXPECT_EQ(whiteOutlines(), std::vector<std::size_t>{2});
    for (auto* box : {&menuBox(), &popUpBox()}) {
        EXPECT_TRUE(box->flagImage->enabled());
        EXPECT_EQ(spriteOf(box->flagImage), "flag/af");
    }
    // The last flag lies far outside the view, so its operation is called directly instead of
    // through a click. No frame runs before the checks, which means the outline and the menu box
    // must be up to date when the call returns.
    button(248).activateFlag();
    EXPECT_EQ(whiteOutlines(), std::vector<std::size_t>{248});
    EXPECT_EQ(spriteOf(menuBox().flagImage), "flag/zw");
}

TEST_F(FlagPicker, ANewProfileHasNoWhiteOutlineAndNoFlagInTheBox) {
    geoip.holdAnswers = true; // no detection result meanwhile
    openPicker();
    EXPECT_TRUE(whiteOutlines().empty());
    EXPECT_FALSE(menuBox().flagImage->enabled());
}

// ---- the finder: the name under the pointer, and the jump by first letter -----------------------

namespace {

struct FlagFinder : FlagPicker {
    std::string shownName() { return component<platform::Text>("/Canvas/FlagPicker/Panel/CountryName").text; }
    platform::ScrollRect& scroll() {
        return component<platform::ScrollRect>("/Canvas/FlagPicker/Panel/Flags");
    }
    // The move is only queued; the frame delivers it, so the name can be read right after this
    // returns.
    void pointAt(platform::Vec2 at) {
        engine.input().queuePointer({.kind = platform::PointerEvent::Kind::Move, .position = at});
        frame();
    }
    // The centre is a position on screen, so the flag has to be scrolled into view first for the
    // pointer to reach it.
    void pointAtFlag(std::size_t i) { pointAt(row().child(i)->worldRect().center()); }
    // Whether the button lies whole inside the row's view.
    bool inView(std::size_t i) {
        // Only the horizontal extent is compared, and a flag cut by either edge is out. For
        // example, a view at x = 100 that is 800 wide ends at 900; a flag at 780 that is 130 wide
        // ends at 910 and does not count.
        platform::Rect view = find("/Canvas/FlagPicker/Panel/Flags").worldRect(),
                       flag = row().child(i)->worldRect();
        return flag.x >= view.x && flag.x + flag.w <= view.x + view.w;
    }
    // The match is exact, so codes are given in upper case. An unknown code yields 249, one past
    // the last button, and must not be used as a child index.
    std::size_t indexOf(std::string_view code) {
        auto at = std::find(CountriesFlags::countryCodes.begin(), CountriesFlags::countryCodes.end(), code);
        return static_cast<std::size_t>(at - CountriesFlags::countryCodes.begin());
    }
    void letter(const std::string& l) {
        click("/Canvas/FlagPicker/Panel/Letters/" + l);
        frame(); // the scroll view places the row on the next layout
    }
};

} // namespace

TEST(CountryNames, EveryCodeAndRegionHasAName) {
    for (auto code : CountriesFlags::countryCodes)
        EXPECT_FALSE(zarvello::countryName(code).empty()) << code;
    // Besides plain codes the pairs cover lower case, regional codes and a name with a non-ASCII
    // letter. A code without a country gives an empty name, which is why the loop above can use
    // empty() to find a missing one.
    const std::pair<const char*, const char*> known[] = {{"FR", "France"},
                                                         {"fr", "France"},
                                                         {"DE", "Germany"},
                                                         {"GB", "United Kingdom"},
                                                         {"gb-sct", "Scotland"},
                                                         {"kosovo", "Kosovo"},
                                                         {"CI", "Côte d'Ivoire"},
                                                         {"QX", ""},
                                                         {"", ""}};
    for (auto [code, name] : known)
        EXPECT_EQ(zarvello::countryName(code), name) << code;
}

TEST_F(FlagFinder, NamesTheFlagUnderThePointerAndOtherwiseTheChosenOne) {
    PlayerInfo::flagName = "PK";
    openPicker();
    EXPECT_EQ(shownName(), "Pakistan");
    const platform::Color gold = platform::Color::rgb(0xFFC933);
    // Pakistan is brought into view by repeating the letter until its outline turns gold, the
    // fifth press if the jumps start at Panama. The limit of 30 keeps a jump that never lands
    // there from looping forever.
    for (int i = 0; i < 30 && button(indexOf("PK")).flagOutline->color != gold; ++i)
        letter("P"); // Panama, Peru, Papua New Guinea, Philippines, Pakistan, in code order
    ASSERT_TRUE(inView(indexOf("PK")));
    pointAtFlag(indexOf("PK") + 1); // PL
    EXPECT_EQ(shownName(), "Poland");
    pointAtFlag(indexOf("PK") - 1); // PH
    EXPECT_EQ(shownName(), "Philippines");
    pointAt({960, 40}); // off the row
    EXPECT_EQ(shownName(), "Pakistan");
    EXPECT_EQ(PlayerInfo::flagName, "PK") << "pointing picks nothing";
}

TEST_F(FlagFinder, ANewProfileSeesThePrompt) {
    geoip.holdAnswers = true;
    openPicker();
    // The qualifier matters: inside this test a plain FlagFinder names the fixture, which has no
    // prompt.
    EXPECT_EQ(shownName(), zarvello::FlagFinder::prompt);
}

TEST_F(FlagFinder, ALetterBringsEachCountryOfThatInitialIntoViewInTurn) {
    geoip.holdAnswers = true;
    openPicker();
    // Germany is "DE": the names, not the codes, count, in the order of the row.
    const char* gs[] = {"DE", "GA", "GD", "GE"};
    // Each press goes on from the flag the last one reached. After GA (Gabon) the next code is GB,
    // but its name is United Kingdom, so the third press lands on GD (Grenada).
    for (const char* code : gs) {
        letter("G");
        std::size_t i = indexOf(code);
        EXPECT_EQ(shownName(), zarvello::countryName(code)) << code;
        EXPECT_TRUE(inView(i)) << code;
        EXPECT_EQ(button(i).flagOutline->color, platform::Color::rgb(0xFFC933)) << code;
        // Counting over the whole row catches a gold outline left behind on the flag of the
        // previous press, which the check of button i alone would miss.
        EXPECT_EQ(std::count_if(row().children().begin(), row().children().end(),
                                [](auto& c) {
                                    // c is a deduced parameter, so its type depends on the
                                    // lambda's template; without the template keyword the < after
                                    // getComponent would be parsed as less-than.
                                    return c->template getComponent<FlagButton>()->flagOutline->color ==
                                           platform::Color::rgb(0xFFC933);
                                }),
                  1)
            << "one flag is pointed out at a time";
    }
    // The key does the same, from where the letters left off, and wraps after the last one.
    for (const char* name : {"Zambia", "Zimbabwe", "Zambia", "Zimbabwe"}) {
        // The first press moves on from GE to ZM, passing ZA, whose name is South Africa. The
        // second reaches ZW, and the third finds no later Z and starts again at ZM. Two frames
        // follow the key, as in letter(), so that the row has been placed.
        engine.input().pressKey("z");
        frames(2);
        EXPECT_EQ(shownName(), name);
    }
    // The loop's last press ended on ZW, the final button, so the view must stand at its right
    // end, where the normalized position is 1; the margin allows for rounding.
    EXPECT_GT(scroll().horizontalNormalizedPosition(), 0.99f) << "Zimbabwe ends the row";
    EXPECT_EQ(PlayerInfo::flagName, "") << "jumping picks nothing";
}

TEST_F(FlagFinder, OneLetterButtonForEachInitialThatBeginsAName) {
    openPicker();
    auto& letters = find("/Canvas/FlagPicker/Panel/Letters");
    std::string shown;
    // Joining the names in child order lets one comparison check the set of letters, their order
    // and that none appears twice. The same names form the paths that letter() clicks.
    for (auto& child : letters.children())
        shown += child->name();
    EXPECT_EQ(shown, "ABCDEFGHIJKLMNOPQRSTUVWYZ"); // no country's name begins with X
    for (auto& child : letters.children()) {
        platform::Rect r = child->worldRect();
        EXPECT_GE(r.w, 96);
        EXPECT_GE(r.h, 96);
    }
}
