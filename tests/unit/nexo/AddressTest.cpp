// The addresses the server is given: "HOST:PORT" for its ports and "redis://HOST:PORT" for the
// shared directory. A refusal says what is wrong with the text.

#include <gtest/gtest.h>

#include "nexo/server/RedisDirectory.h"
#include "nexo/server/ServerSettings.h"

using namespace nexo::server;

namespace {

struct AddressCase {
    const char* text;
    const char* host;      // null: refused
    std::uint16_t port;    // when accepted
    const char* causeSays; // when refused: a part of the message
};

void expectParsed(const nexo::Result<HostPort>& parsed, const AddressCase& c) {
    if (c.host) {
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.message();
        EXPECT_EQ(parsed->host, c.host) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    } else {
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_NE(parsed.message().find(c.causeSays), std::string::npos)
            << c.text << ": " << parsed.message();
    }
}

} // namespace

TEST(Address, HostAndPort) {
    const AddressCase cases[] = {
        {"127.0.0.1:9350", "127.0.0.1", 9350, nullptr},
        {"[::1]:80", "::1", 80, nullptr},
        {"localhost:0", "localhost", 0, nullptr},
        {"node:65535", "node", 65535, nullptr},
        {"node", nullptr, 0, "no port"},
        {"node:", nullptr, 0, "no port"},
        {"node:65536", nullptr, 0, "0 to 65535"},
        {"node:-1", nullptr, 0, "0 to 65535"},
        {"node:http", nullptr, 0, "not a number"},
        {":9350", nullptr, 0, "no host"},
    };
    for (const auto& c : cases)
        expectParsed(parseHostPort(c.text), c);
}

TEST(Address, RedisUrl) {
    const AddressCase cases[] = {
        {"redis://10.0.0.5:6380", "10.0.0.5", 6380, nullptr},
        {"redis://cache", "cache", 6379, nullptr},
        {"redis://cache/", "cache", 6379, nullptr},
        {"http://cache:6379", nullptr, 0, "not a redis://"},
        {"redis://", nullptr, 0, "no host"},
        {"redis://user:secret@cache:6379", nullptr, 0, "password"},
        {"redis://cache:6379/2", nullptr, 0, "database"},
        {"redis://cache:port", nullptr, 0, "not a number"},
    };
    for (const auto& c : cases)
        expectParsed(parseRedisUrl(c.text), c);
}
