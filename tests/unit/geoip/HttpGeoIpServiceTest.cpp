// The HTTP geo-IP lookup against a local service: the body is handed on as it came, failures
// carry their reason, and an oversized answer is stopped at the cap instead of read.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/geoip/HttpGeoIpService.h"
#include "platform/web/CurlWebClient.h"
#include "tests/support/HttpTestServer.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

struct GeoIpFixture : testing::Test {
    test::HttpTestServer server;
    Engine engine;
    CurlWebClient web{engine, CurlWebClientDef{"zarvello-test", "*"}};

    // Runs frames until the answer came (bounded by the web client's own 15 s total timeout).
    std::optional<GeoIpAnswer> lookup(const std::string& url) {
        HttpGeoIpService service(web, url);
        std::optional<GeoIpAnswer> got;
        PendingCall call = service.lookupCountry([&](const GeoIpAnswer& a) { got = a; });
        auto until = std::chrono::steady_clock::now() + 30s;
        while (!got && std::chrono::steady_clock::now() < until) {
            engine.tick(1.0f / 60.0f);
            std::this_thread::sleep_for(2ms);
        }
        return got;
    }
};

} // namespace

TEST_F(GeoIpFixture, KeepsTheBodyAsItCameAndReadsTheCode) {
    const std::string body =
        R"({"status":"success","country":"Pakistan","countryCode":"PK","query":"1.2.3.4"})";
    server.route("/json", {200, "OK", {}, body});
    auto answer = lookup(server.url("/json"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok()) << answer->error;
    EXPECT_EQ(answer->body, body);
    EXPECT_EQ(answer->countryCode, "PK");
    EXPECT_EQ(server.requests("/json"), 1);
    EXPECT_NE(server.lastHead("/json").find("GET /json"), std::string::npos);
}

TEST(GeoIpCountryCode, OnlyAStringFieldOfAnObject) {
    struct Case {
        const char* body;
        const char* code;
    } cases[] = {
        {R"({"countryCode":"FR"})", "FR"},        {R"({"countryCode":7})", ""},
        {R"(["countryCode","FR"])", ""},          {R"({"country":"France"})", ""},
        {"not json, \"countryCode\":\"FR\"", ""}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countryCodeOf(c.body), c.code) << c.body;
}

TEST_F(GeoIpFixture, FailuresCarryTheirReasonAndNoBody) {
    server.route("/down", {503, "Service Unavailable", {}, "{\"countryCode\":\"PK\"}"});
    auto answer = lookup(server.url("/down"));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok());
    EXPECT_EQ(answer->error, "HTTP 503 Service Unavailable");
    EXPECT_TRUE(answer->body.empty());
    EXPECT_TRUE(answer->countryCode.empty());

    test::RefusingPort refusing;
    auto refused = lookup("http://127.0.0.1:" + std::to_string(refusing.port()) + "/json");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok());
    EXPECT_TRUE(refused->body.empty());
}

// A 10 MB answer, announced or not, fails at the cap; the rest is never read.
TEST_F(GeoIpFixture, AnOversizedAnswerIsStoppedAtTheCap) {
    for (bool announced : {true, false}) {
        std::string path = announced ? "/big" : "/big-unannounced";
        server.route(path, {200, "OK", {}, "", 10u << 20, announced});
        auto answer = lookup(server.url(path));
        ASSERT_TRUE(answer) << path;
        EXPECT_FALSE(answer->ok()) << path;
        EXPECT_TRUE(answer->body.empty()) << path;
        EXPECT_LT(server.bodyBytesSent(path), 10u << 20) << path;
    }
}
