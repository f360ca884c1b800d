// The flag picker: the row of 249 flags in code order, the white outline on the chosen one, and
// a pick that every profile box shows at once. The flag lookup behind it takes either case and
// the regional codes of the simulated opponent.
#include "social/FlagPicker.h"
#include "ProfileFixture.h"
#include "platform/engine/Object.h"
#include "social/CountriesFlags.h"

using namespace profiletest;
using zarvello::CountriesFlags;
using zarvello::FlagButton;
using zarvello::PlayerInfo;

namespace {

// Drives the picker as a player would, through the menu and the profile pop-up. The pop-up stays
// open under the picker, so a test can compare both profile boxes after a pick.
struct FlagPicker : ProfileFixture {
    platform::GameObject& row() { return find("/Canvas/FlagPicker/Panel/Flags/Row"); }
    FlagButton& button(std::size_t i) { return *row().child(i)->getComponent<FlagButton>(); }
    void openPicker() {
        openMenu();
        click("/Canvas/Home/Profile");
        click("/Canvas/ProfilePopUp/Panel/EditFlag");
        frame();
    }
    // The indices of the buttons whose outline is white.
    std::vector<std::size_t> whiteOutlines() {
        // Collects every white index instead of stopping at the first, so a comparison also fails
        // when an old outline was left on beside the new one.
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
    // Sorting puts equal codes next to each other, so finding no equal neighbours proves the whole
    // list free of duplicates. This holds only together with the sort check before it.
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
    for (auto code : codes)
        EXPECT_TRUE(code.size() == 2 && std::isupper(code[0]) && std::isupper(code[1])) << code;
}

// Needs the fixture although no menu is opened: its SetUp registers the flag pictures that the
// lookup searches.
TEST_F(ProfileFixture, EveryCodeAndEveryRegionOfTheBotHasAFlagInEitherCase) {
    for (auto code : CountriesFlags::countryCodes) {
        std::string lower{static_cast<char>(std::tolower(code[0])), static_cast<char>(std::tolower(code[1]))};
        EXPECT_TRUE(CountriesFlags::hasFlag(code)) << code;
        // Stops here on a missing picture, because two null results would pass the equality check
        // that follows.
        ASSERT_NE(CountriesFlags::flagSprite(lower), nullptr) << lower;
        EXPECT_EQ(CountriesFlags::flagSprite(code), CountriesFlags::flagSprite(lower)) << code;
    }
    for (const char* region : {"gb-eng", "gb-nir", "gb-sct", "gb-wls", "kosovo", "GB-SCT"})
        EXPECT_NE(CountriesFlags::flagSprite(region), nullptr) << region;
    // "../pk" ends in a real code and "gb-xyz" begins with one, so a lookup that matched only part
    // of the text would fail here.
    for (const char* none : {"", "QX", "XX", "../pk", "gb-xyz"})
        EXPECT_FALSE(CountriesFlags::hasFlag(none)) << none;
}

TEST_F(FlagPicker, ListsEveryFlagInCodeOrderWithTheChosenOneWhite) {
    PlayerInfo::flagName = "PK";
    openPicker();
    auto& example = component<zarvello::Example>("/Canvas/FlagPicker/Panel/Flags");
    EXPECT_EQ(example.buttonsCount, 249);
    // 249 flags at 130 each plus a fixed 60 give 32430, so the row's width must grow with the
    // number of codes.
    EXPECT_FLOAT_EQ(row().rect.sizeDelta.x, 249 * 130 + 60);
    ASSERT_EQ(row().childCount(), 249u);
    EXPECT_EQ(button(0).flagName, "AD");
    EXPECT_EQ(row().child(0)->name(), "0");
    EXPECT_EQ(button(248).flagName, "ZW");
    EXPECT_EQ(row().child(248)->name(), "248");
    EXPECT_EQ(spriteOf(button(0).flagSprite), "flag/ad");
    EXPECT_EQ(spriteOf(button(248).flagSprite), "flag/zw");
    // The expected index is looked up in the code list, so the test does not depend on where PK
    // stands. The one-element vector also demands that no other outline is white.
    auto pk = std::find(CountriesFlags::countryCodes.begin(), CountriesFlags::countryCodes.end(), "PK");
    EXPECT_EQ(whiteOutlines(),
              std::vector<std::size_t>{static_cast<std::size_t>(pk - CountriesFlags::countryCodes.begin())});
}

TEST_F(FlagPicker, PickingMovesTheOutlineAndUpdatesEveryBox) {
    PlayerInfo::flagName = "PK";
    openPicker();
    click("/Canvas/FlagPicker/Panel/Flags/Row/2"); // AF, inside the view without scrolling
    EXPECT_EQ(PlayerInfo::flagName, "AF");
    // The fallback "?" is no flag code, so a pick that changed only the profile in memory would
    // fail.
    EXPECT_EQ(prefs.getString("flagName", "?"), "AF");
    EXPECT_EQ(whiteOutlines(), std::vector<std::size_t>{2});
    for (auto* box : {&menuBox(), &popUpBox()}) {
        EXPECT_TRUE(box->flagImage->enabled());
        EXPECT_EQ(spriteOf(box->flagImage), "flag/af");
    }
    // The last flag lies far along the row, so its handler is called directly instead of clicking.
    // No frame runs before the checks: the outline and the menu box must change within the call.
    button(248).activateFlag();
    EXPECT_EQ(whiteOutlines(), std::vector<std::size_t>{248});
    EXPECT_EQ(spriteOf(menuBox().flagImage), "flag/zw");
}

TEST_F(FlagPicker, ANewProfileHasNoWhiteOutlineAndNoFlagInTheBox) {
    // Must come before the picker opens, since opening the menu already sends the detection's
    // first request.
    geoip.holdAnswers = true; // no detection result meanwhile
    openPicker();
    EXPECT_TRUE(whiteOutlines().empty());
    EXPECT_FALSE(menuBox().flagImage->enabled());
}
