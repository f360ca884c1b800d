// The whole-profile store of the browser page: what reaches its writer (one complete text per
// committed write, a batch as one), what a reload of that text gives back, damaged texts, and a
// storage that refuses.

#include "platform/prefs/SnapshotPrefs.h"
#include "tests/unit/prefs/TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::PrefValue;
using platform::SnapshotPrefs;

// Keeps every text it is handed; refuses while `refuse` is set.
struct Storage {
    std::vector<std::string> texts;
    bool refuse = false;
    SnapshotPrefs::Writer writer() {
        return [this](const std::string& text) {
            if (refuse)
                return false;
            texts.push_back(text);
            return true;
        };
    }
    std::optional<std::string> last() const {
        return texts.empty() ? std::nullopt : std::optional<std::string>(texts.back());
    }
};

TEST(SnapshotPrefs, EveryCommittedWriteHandsOverTheWholeProfileAndABatchIsOne) {
    Storage storage;
    SnapshotPrefs prefs(std::nullopt, storage.writer());
    prefs.setInt("coins", 10);
    prefs.setString("name", "Ada");
    ASSERT_EQ(storage.texts.size(), 2u);
    {
        platform::PrefsBatch outer(prefs);
        prefs.setInt("coins", 20);
        {
            platform::PrefsBatch inner(prefs);
            prefs.setInt("stars", 3);
            prefs.deleteKey("name");
        }
        EXPECT_EQ(storage.texts.size(), 2u) << "a nested batch's commit must not write";
    }
    ASSERT_EQ(storage.texts.size(), 3u);
    auto values = SnapshotPrefs::decode(storage.texts.back());
    ASSERT_TRUE(values);
    platform::PrefsSnapshot expected{{"coins", std::int64_t{20}}, {"stars", std::int64_t{3}}};
    EXPECT_EQ(*values, expected);
    // A batch that changed nothing writes nothing; deleting a missing key changes nothing.
    {
        platform::PrefsBatch empty(prefs);
        prefs.deleteKey("absent");
    }
    EXPECT_EQ(storage.texts.size(), 3u);
    EXPECT_EQ(prefs.writes(), 3);
}

TEST(SnapshotPrefs, AReloadOfTheLastTextGivesBackEveryValue) {
    Storage storage;
    platform::PrefsSnapshot written{{"big", std::int64_t{std::numeric_limits<std::int64_t>::max()}},
                                    {"empty", std::string()},
                                    {"negative", std::int64_t{-7}},
                                    {"quote\"key", std::string("line\nbreak \"quoted\" \xc3\xa9")}};
    {
        SnapshotPrefs prefs(std::nullopt, storage.writer());
        prefs.setInt("negative", -7);
        prefs.setString("empty", "");
        prefs.setString("quote\"key", "line\nbreak \"quoted\" \xc3\xa9");
        prefs.setInt("gone", 1);
        prefs.deleteKey("gone");
    }
    // An integer another writer left outside 32 bits survives the text and still reads as default.
    auto values = SnapshotPrefs::decode(storage.texts.back());
    ASSERT_TRUE(values);
    (*values)["big"] = std::numeric_limits<std::int64_t>::max();
    SnapshotPrefs reloaded(SnapshotPrefs::encode(*values), storage.writer());
    EXPECT_EQ(reloaded.snapshot(), written);
    EXPECT_EQ(reloaded.getInt("big", 5), 5);
    EXPECT_EQ(reloaded.getString("quote\"key", ""), "line\nbreak \"quoted\" \xc3\xa9");
    EXPECT_TRUE(reloaded.notice().empty());
    EXPECT_TRUE(reloaded.isPersistent());
}

TEST(SnapshotPrefs, ATextThatIsNoProfileStartsAFreshOneAndSaysSo) {
    const char* damaged[] = {
        "",
        "{\"zarvello-prefs\":1,\"values\":{\"coins\":",      // cut off mid-write
        "[1,2,3]",                                           // not an object
        "{\"values\":{\"coins\":1}}",                        // no format mark
        "{\"zarvello-prefs\":2,\"values\":{\"coins\":1}}",   // a later format
        "{\"zarvello-prefs\":1,\"values\":{\"coins\":1.5}}", // a value of neither kind
        "{\"zarvello-prefs\":1,\"values\":[]}",
    };
    for (const char* text : damaged) {
        prefstest::CapturedLog log;
        Storage storage;
        SnapshotPrefs prefs(std::string(text), storage.writer());
        EXPECT_TRUE(prefs.snapshot().empty()) << text;
        EXPECT_NE(prefs.notice().find("could not be read"), std::string::npos) << text;
        EXPECT_TRUE(storage.texts.empty()) << "the old text must stay until the first write: " << text;
    }
}

TEST(SnapshotPrefs, StorageRefusedKeepsTheRunGoingWithTheNotice) {
    // Refused from the start (a private window): nothing is written, values live for the run.
    {
        prefstest::CapturedLog log;
        Storage storage;
        SnapshotPrefs prefs(std::nullopt, storage.writer(),
                            "the browser refused the page its storage (SecurityError)");
        prefs.setInt("coins", 4);
        EXPECT_EQ(prefs.getInt("coins", 0), 4);
        EXPECT_TRUE(storage.texts.empty());
        EXPECT_FALSE(prefs.isPersistent());
        EXPECT_EQ(prefs.notice().rfind("Progress will not be saved: the browser refused", 0), 0u)
            << prefs.notice();
    }
    // A write refused later (a full quota): the notice, then a save retries and clears it.
    {
        prefstest::CapturedLog log;
        Storage storage;
        SnapshotPrefs prefs(std::nullopt, storage.writer());
        storage.refuse = true;
        prefs.setInt("coins", 5);
        EXPECT_FALSE(prefs.isPersistent());
        EXPECT_EQ(prefs.notice().rfind("Progress will not be saved", 0), 0u) << prefs.notice();
        storage.refuse = false;
        prefs.save();
        EXPECT_TRUE(prefs.isPersistent());
        EXPECT_TRUE(prefs.notice().empty());
        ASSERT_EQ(storage.texts.size(), 1u);
        EXPECT_EQ(SnapshotPrefs::decode(storage.texts.back())->at("coins"), PrefValue(std::int64_t{5}));
    }
}

} // namespace
