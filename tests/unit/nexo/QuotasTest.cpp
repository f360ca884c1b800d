// What one user id and one source address may hold of a node, whatever number of connections they
// use: connections and a rate of creates (Quotas), rooms held and what a room's listing costs
// (Directory).
#include <gtest/gtest.h>

#include "nexo/server/Directory.h"
#include "nexo/server/Quotas.h"

namespace {

using nexo::ErrorCode;
using nexo::RoomOptions;
using nexo::server::Directory;
using nexo::server::DirectoryLimits;
using nexo::server::Quotas;
using nexo::server::QuotaSettings;
using nexo::server::RoomCreator;
using namespace std::chrono_literals;

const auto t0 = Quotas::Clock::time_point{} + 1h;

TEST(Quotas, ConnectionsAreCountedPerUserAndPerAddressNotPerConnection) {
    Quotas q(QuotaSettings{2, 3, 1, 1, 1, 1});
    struct Step {
        const char* what;
        bool isUser;
        bool open; // false: close
        const char* key;
        bool admitted;
    };
    const Step steps[] = {
        {"first of the user", true, true, "guest:a", true},
        {"second of the user", true, true, "guest:a", true},
        {"third: past the user's 2", true, true, "guest:a", false},
        {"another user is not affected", true, true, "guest:b", true},
        {"one closes", true, false, "guest:a", true},
        {"then one more fits", true, true, "guest:a", true},
        {"address 1", false, true, "10.0.0.1", true},
        {"address 2", false, true, "10.0.0.1", true},
        {"address 3", false, true, "10.0.0.1", true},
        {"address 4: past the address's 3", false, true, "10.0.0.1", false},
        {"another address", false, true, "10.0.0.2", true},
    };
    for (const auto& s : steps) {
        if (!s.open) {
            s.isUser ? q.closeAsUser(s.key, t0) : q.closeFromAddress(s.key, t0);
            continue;
        }
        EXPECT_EQ(s.isUser ? q.openAsUser(s.key, t0) : q.openFromAddress(s.key, t0), s.admitted) << s.what;
    }
}

TEST(Quotas, CreatesAreRateLimitedPerUserAndPerAddressAndReconnectingRenewsNothing) {
    // A user: 1 create a second, bursts of 3; an address: 2 a second, bursts of 4.
    Quotas q(QuotaSettings{8, 8, 1, 3, 2, 4});
    ASSERT_TRUE(q.openAsUser("u", t0) && q.openFromAddress("ip", t0));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(q.takeCreate("u", "ip", t0).has_value()) << i;
    auto refused = q.takeCreate("u", "ip", t0);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("user id"), std::string::npos) << *refused;

    // Another user from the same address has one token of the address's left.
    ASSERT_TRUE(q.openAsUser("v", t0));
    EXPECT_FALSE(q.takeCreate("v", "ip", t0).has_value());
    refused = q.takeCreate("v", "ip", t0);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("address"), std::string::npos) << *refused;

    // Dropping every connection and coming back does not refill the bucket...
    q.closeAsUser("u", t0);
    q.closeAsUser("v", t0);
    q.closeFromAddress("ip", t0);
    ASSERT_TRUE(q.openAsUser("u", t0 + 10ms) && q.openFromAddress("ip", t0 + 10ms));
    EXPECT_TRUE(q.takeCreate("u", "ip", t0 + 10ms).has_value());
    // ...time does: a second later the user has one token again.
    EXPECT_FALSE(q.takeCreate("u", "ip", t0 + 1010ms).has_value());
}

TEST(Quotas, RecordsOfUsersWhoLeftAreForgottenOnceTheirBucketIsFull) {
    Quotas q(QuotaSettings{8, 8, 10, 10, 10, 10});
    for (int i = 0; i < 100; ++i) {
        const std::string user = "guest:" + std::to_string(i);
        ASSERT_TRUE(q.openAsUser(user, t0));
        q.takeCreate(user, "", t0);
        q.closeAsUser(user, t0);
    }
    EXPECT_EQ(q.heldRecords(), 100u) << "their buckets are not full yet";
    // Each call sweeps a few; a bucket of 10 at 10/s is full again after a second.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(q.openAsUser("later", t0 + 2s));
        q.closeAsUser("later", t0 + 2s);
    }
    EXPECT_EQ(q.heldRecords(), 0u);
}

std::shared_ptr<nexo::server::RoomHost> noHost(const std::string&, const RoomOptions&) {
    return nullptr;
}

RoomOptions lonely() {
    RoomOptions o;
    o.alwaysNew = true;
    return o;
}

TEST(DirectoryLimits, RoomsHeldAreCountedPerUserAndPerAddressOverEveryConnection) {
    DirectoryLimits limits;
    limits.maxRoomsPerCreator = 2;
    limits.maxRoomsPerUser = 3;
    limits.maxRoomsPerAddress = 5;
    Directory d(limits);
    struct Create {
        const char* what;
        RoomCreator creator;
        bool created;
    };
    const Create creates[] = {
        {"connection 1", {1, "u", "ip"}, true},
        {"connection 1 again", {1, "u", "ip"}, true},
        {"connection 1, past its 2", {1, "u", "ip"}, false},
        {"a new connection of the same user", {2, "u", "ip"}, true},
        {"the user's fourth, on a third connection", {3, "u", "ip"}, false},
        {"another user of the address", {4, "w", "ip"}, true},
        {"the address's fifth", {5, "x", "ip"}, true},
        {"the address's sixth", {6, "y", "ip"}, false},
        {"another address", {7, "y", "ip2"}, true},
    };
    std::vector<std::string> names;
    for (const auto& c : creates) {
        auto claim = d.claimOrCreate("v", lonely(), c.creator, noHost);
        EXPECT_EQ(!claim.refusal, c.created) << c.what;
        if (claim.refusal)
            EXPECT_EQ(claim.refusal->code, ErrorCode::RoomLimit) << c.what;
        else
            names.push_back(claim.name);
    }
    // A room of the user ends: the user may create one more, on any connection.
    d.releaseSeat(names[0]);
    ASSERT_TRUE(d.removeIfEmpty(names[0]));
    EXPECT_FALSE(d.claimOrCreate("v", lonely(), {8, "u", "ip3"}, noHost).refusal);
}

TEST(DirectoryLimits, WhatARoomListsForMatchmakingIsBoundedAndSoIsItsIndex) {
    DirectoryLimits limits;
    limits.maxListedKeys = 3;
    limits.maxListedValueBytes = 16;
    Directory d(limits);
    auto withListed = [](int keys, std::size_t valueBytes) {
        RoomOptions o;
        for (int i = 0; i < keys; ++i) {
            const std::string key = "k" + std::to_string(i);
            o.lobbyProperties.push_back(key);
            o.properties.emplace_back(key, std::string(valueBytes, 'v'));
        }
        o.alwaysNew = true;
        return o;
    };
    struct Case {
        const char* what;
        int keys;
        std::size_t valueBytes;
        bool created;
    };
    const Case cases[] = {
        {"3 keys of 16 bytes", 3, 16, true},
        {"4 keys", 4, 1, false},
        {"a value of 17 bytes", 1, 17, false},
    };
    for (const auto& c : cases) {
        auto claim = d.claimOrCreate("v", withListed(c.keys, c.valueBytes), 0, noHost);
        EXPECT_EQ(!claim.refusal, c.created) << c.what;
        if (claim.refusal) {
            EXPECT_EQ(claim.refusal->code, ErrorCode::TooLarge) << c.what;
            continue;
        }
        // Every subset of the listed pairs, and the twin bucket.
        auto record = d.record(claim.name);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->buckets.size(), (1u << c.keys) + 1) << c.what;
    }
    // A later write of a listed key is held to the same size; unlisted keys are not.
    EXPECT_FALSE(d.listedValuesFit({"k0"}, {{"k0", std::string(17, 'v')}}));
    EXPECT_TRUE(d.listedValuesFit({"k0"}, {{"other", std::string(900, 'v')}}));
    EXPECT_TRUE(d.listedValuesFit({"k0"}, {{"k0", 12345}}));
}

} // namespace
