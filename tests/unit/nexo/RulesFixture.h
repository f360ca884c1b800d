#pragma once
// Rooms with rules as the server makes them (through the directory), members as in-memory peers
// that keep every event they are sent, and time as the tests give it.
#include <gtest/gtest.h>

#include "nexo/protocol/Codec.h"
#include "nexo/server/Directory.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Room.h"
#include "nexo/server/rules/RuleBook.h"
#include "tests/unit/nexo/RecordingPeer.h"

namespace nexo::server::testing {

// Rooms running one script, named "t"; the book's limits are small so the tests stay quick.
class RulesFixture : public ::testing::Test {
  public:
    void load(const std::string& script, std::map<std::string, std::string> settings = {}) {
        auto book = std::make_shared<rules::RuleBook>();
        book->limits.instructions = 200'000;
        book->limits.memoryBytes = 128 * 1024;
        auto added = book->add("t", script, "t.lua", std::move(settings));
        ASSERT_TRUE(added.ok()) << added.message();
        directory.setRuleBook(book);
        books.push_back(book); // a node's book outlives its rooms; so do these
    }
    // A rule set from its file, under `name`, with the node's default limits.
    void loadFile(const std::string& name, const std::string& path,
                  std::map<std::string, std::string> settings = {}) {
        auto book = std::make_shared<rules::RuleBook>();
        auto added = book->addFile(name, path, std::move(settings));
        ASSERT_TRUE(added.ok()) << added.message();
        directory.setRuleBook(book);
        books.push_back(book);
        ruleName = name;
    }
    Room& makeRoom(PropertyList props = {}, std::int32_t playerTtlMs = 5000) {
        RoomOptions options;
        options.properties = std::move(props);
        options.playerTtlMs = playerTtlMs;
        options.emptyRoomTtlMs = 1000;
        options.rules = ruleName;
        options.alwaysNew = true;
        directory.claimOrCreate("v", options, 0, [&](const std::string& name, const RoomOptions& o) {
            room = std::make_unique<Room>(name, o, t0, directory, metrics);
            return std::shared_ptr<RoomHost>();
        });
        return *room;
    }
    std::shared_ptr<RecordingPeer> join(const std::string& nick, Clock::time_point at = {}) {
        auto p = std::make_shared<RecordingPeer>(++nextId);
        room->admit(p, {nick, "guest:" + nick}, 1, nextId == 1, at == Clock::time_point{} ? t0 : at);
        return p;
    }
    std::int32_t actorOf(const RecordingPeer& p) { return p.all<JoinedEvent>().back().actor; }
    // The room notifications `p` received that the rules wrote (writer 0).
    static std::vector<PropertyList> ruleWrites(const RecordingPeer& p) {
        std::vector<PropertyList> out;
        for (const auto& e : p.all<RoomPropertiesEvent>())
            if (e.writer == 0)
                out.push_back(e.properties);
        return out;
    }

    std::vector<std::shared_ptr<const rules::RuleBook>> books;
    std::string ruleName = "t";
    Directory directory;
    Metrics metrics;
    std::unique_ptr<Room> room;
    Clock::time_point t0 = Clock::now();
    std::uint64_t nextId = 0;
};

inline const Value* valueIn(const Table& t, const std::string& key) {
    return findValue(t, key);
}

} // namespace nexo::server::testing
