/*
 * Checks how country and region codes become sprite names and how those names resolve in a library
 * filled by registerFlags. One test needs the installed picture package and is skipped without it;
 * the other names a missing directory, so that only the drawn regions remain, and reads the log
 * for the complaints.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "RenderTestSupport.h"
#include "platform/render/Flags.h"

using namespace platform;

namespace {
bool havePackage() {
    return std::filesystem::exists(std::string(defaultFlagDirectory) + "/fr.png");
}
} // namespace

TEST(Flags, CodesResolveInAnyCaseIncludingRegions) {
    if (!havePackage())
        GTEST_SKIP() << "iso-flags-png-320x240 is not installed";
    SpriteLibrary library;
    EXPECT_GT(registerFlags(library), 240);
    struct Case {
        const char* code;
        const char* name;
        const char* keyEnd;
    };
    // The code is trimmed, lower-cased and its underscore read as a hyphen: "gb_wls" gives
    // "flag/gb-wls". UK and XK are aliases of gb and kosovo. keyEnd tells a package file from a
    // drawn "svg:" picture.
    const Case cases[] = {
        {"FR", "flag/fr", "/fr.png"},
        {"fr", "flag/fr", "/fr.png"},
        {" De ", "flag/de", "/de.png"},
        {"UK", "flag/gb", "/gb.png"},
        {"GB-SCT", "flag/gb-sct", "/_scotland.png"},
        {"gb_wls", "flag/gb-wls", "/_wales.png"},
        {"gb-eng", "flag/gb-eng", "svg:flag/gb-eng"},
        {"GB-NIR", "flag/gb-nir", "svg:flag/gb-nir"},
        {"kosovo", "flag/kosovo", "svg:flag/kosovo"},
        {"XK", "flag/kosovo", "svg:flag/kosovo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flagSpriteName(c.code), c.name) << c.code;
        auto sprite = library.get(flagSpriteName(c.code));
        ASSERT_NE(sprite, nullptr) << c.code;
        EXPECT_EQ(sprite->width, flagThumbWidth);
        EXPECT_EQ(sprite->height, flagThumbHeight);
        const std::string& key = sprite->artKey;
        // Only the tail is compared, since the directory before it depends on the installation.
        EXPECT_EQ(key.substr(key.size() - std::strlen(c.keyEnd)), c.keyEnd) << c.code;
    }
    // Files of the package that are not countries get no name.
    EXPECT_FALSE(library.contains("flag/-olympic"));
    EXPECT_FALSE(library.contains("flag/olympic"));
}

TEST(Flags, UnknownCodeOrMissingPackageGivesNoFlagAndALogLine) {
    rendertest::CapturedLog captured;
    SpriteLibrary library;
    int count = registerFlags(library, "/nonexistent/flags");
    EXPECT_EQ(count, 3); // the drawn regions only
    EXPECT_TRUE(captured.log.contains("no flag pictures in /nonexistent/flags"));
    EXPECT_TRUE(library.contains("flag/gb-eng"));
    EXPECT_FALSE(library.contains("flag/fr"));

    // flagSprite takes no library argument and uses the one set here. It is a local, so the
    // pointer is withdrawn before the test ends.
    setSprites(&library);
    EXPECT_EQ(flagSprite("zq"), nullptr);
    EXPECT_TRUE(captured.log.contains("no flag for \"zq\""));
    EXPECT_NE(flagSprite("Kosovo"), nullptr);
    setSprites(nullptr);
}
