// The country detection in the menu: which answers give a flag, what is retried and how often,
// and that a flag picked by hand is kept.
#include <chrono>
#include <thread>

#include "ProfileFixture.h"
#include "platform/geoip/HttpGeoIpService.h"
#include "platform/web/CurlWebClient.h"
#include "social/FlagPicker.h"
#include "tests/support/HttpTestServer.h"

using namespace profiletest;
using zarvello::PlayerInfo;

namespace {
const std::string pakistan =
    R"({"status":"success","country":"Pakistan","countryCode":"PK","city":"Lahore"})";
}

// Every answer is read once; only a code with a flag, in any piece but the last, is taken. None
// of them is asked again.
TEST_F(ProfileFixture, AnAnswerIsReadOnceAndNeverRetried) {
    struct Case {
        const char* name;
        std::string body;
        std::string flag;
    } cases[] = {
        {"a code", pakistan, "PK"},
        {"lower case", R"({"countryCode":"fr","x":1})", "fr"},
        {"no code", R"({"status":"fail","message":"private range"})", ""},
        {"a code with no flag", R"({"countryCode":"QX","x":1})", ""},
        {"the code as the last field", R"({"country":"Pakistan","countryCode":"PK"})", ""},
        {"a space after the colon", R"({"countryCode": "PK","x":1})", ""},
        {"an empty code", R"({"countryCode":"","x":1})", ""},
        {"a one-character value", R"({"countryCode":",x":1})", ""},
        {"not JSON", "<html>captive portal, please log in</html>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerInfo::flagName.clear();
        PlayerInfo::SaveValues();
        geoip.lookups = 0;
        geoip.script = {ScriptedGeoIp::body(c.body)};
        log.clear();
        openMenu();
        seconds(60);
        EXPECT_EQ(geoip.lookups, 1);
        EXPECT_EQ(PlayerInfo::flagName, c.flag);
        EXPECT_EQ(prefs.getString("flagName", "?"), c.flag);
        EXPECT_EQ(logged("Flag Found"), c.flag.empty() ? 0 : 1);
        EXPECT_EQ(logged("Profile Status Updated"), c.flag.empty() ? 0 : 1);
        EXPECT_EQ(logged("noConnection,waiting for connection"), 0);
        EXPECT_FALSE(detection().isDetecting());
    }
}

TEST_F(ProfileFixture, ADetectedFlagShowsInTheBoxWithoutAnyAction) {
    geoip.script = {ScriptedGeoIp::body(pakistan)};
    openMenu();
    EXPECT_FALSE(menuBox().flagImage->enabled());
    frames(3);
    EXPECT_TRUE(menuBox().flagImage->enabled());
    EXPECT_EQ(spriteOf(menuBox().flagImage), "flag/pk");
    EXPECT_EQ(detection().items.size(), 4u);
    EXPECT_EQ(detection().countryName, "PK");
}

TEST_F(ProfileFixture, AProfileWithAFlagNeverAsks) {
    PlayerInfo::flagName = "FR";
    openMenu();
    seconds(5);
    EXPECT_EQ(geoip.lookups, 0);
    EXPECT_EQ(PlayerInfo::flagName, "FR");
}

// Without a connection: one request at a time, 0.2 s after a failure, then twice as long each
// time up to 30 s; the flag comes as soon as the service answers.
TEST_F(ProfileFixture, NoConnectionRetriesWithABackOffUntilTheServiceAnswers) {
    openMenu();
    seconds(10);
    // Failures at about 0, 0.2, 0.6, 1.4, 3.0 and 6.2 s: at most 7 in the first ten seconds.
    EXPECT_GE(geoip.lookups, 5);
    EXPECT_LE(geoip.lookups, 7);
    seconds(290);
    // Five minutes in: the pauses have reached 30 s (51 s for the first nine, then 30 s each).
    EXPECT_LE(geoip.lookups, 19);
    EXPECT_GE(geoip.lookups, 14);
    EXPECT_EQ(geoip.mostOpen, 1);
    EXPECT_TRUE(PlayerInfo::flagName.empty());
    EXPECT_GE(logged("req again text data"), 13);
    EXPECT_TRUE(log.contains("geo-IP: could not connect; next attempt in 30.0 s"));

    int before = geoip.lookups;
    geoip.script = {ScriptedGeoIp::body(pakistan)};
    seconds(31);
    EXPECT_EQ(geoip.lookups, before + 1);
    EXPECT_EQ(PlayerInfo::flagName, "PK");
    seconds(120);
    EXPECT_EQ(geoip.lookups, before + 1) << "a found flag ends the detection";
}

// A slow answer is waited for: no second request goes out while one is open.
TEST_F(ProfileFixture, NeverTwoRequestsAtOnce) {
    geoip.holdAnswers = true;
    openMenu();
    seconds(60);
    EXPECT_EQ(geoip.lookups, 1);
    geoip.release();
    geoip.holdAnswers = true;
    seconds(1);
    EXPECT_EQ(geoip.lookups, 2);
    EXPECT_EQ(geoip.mostOpen, 1);
}

// The player picks a flag while the detection waits for its answer, or between two attempts:
// the detected code never replaces it, and the detection ends.
TEST_F(ProfileFixture, AFlagPickedByHandIsNeverOverwritten) {
    for (bool duringRequest : {true, false}) {
        SCOPED_TRACE(duringRequest ? "while a request is open" : "between attempts");
        PlayerInfo::flagName.clear();
        geoip.lookups = 0;
        geoip.script.clear();
        geoip.holdAnswers = duringRequest;
        openMenu();
        if (!duringRequest)
            frames(2); // the first attempt failed; the next waits
        click("/Canvas/Home/Profile");
        click("/Canvas/ProfilePopUp/Panel/EditFlag");
        frame();
        auto& second = component<zarvello::FlagButton>("/Canvas/FlagPicker/Panel/Flags/Row/1");
        second.activateFlag(); // AE, the second flag of the row
        EXPECT_EQ(PlayerInfo::flagName, "AE");
        geoip.script = {ScriptedGeoIp::body(pakistan)};
        if (duringRequest)
            geoip.release();
        seconds(60);
        EXPECT_EQ(PlayerInfo::flagName, "AE");
        EXPECT_EQ(prefs.getString("flagName", "?"), "AE");
        EXPECT_FALSE(detection().isDetecting());
        EXPECT_LE(geoip.lookups, 2);
    }
}

TEST_F(ProfileFixture, NoServiceAddressNoDetection) {
    engine.services().geoip = nullptr;
    openMenu();
    seconds(2);
    EXPECT_TRUE(log.contains("geo-IP: no service address (geoip.url); the flag is not detected"));
    EXPECT_TRUE(PlayerInfo::flagName.empty());
}

namespace {

// The same detection over HTTP against a local service. Answers take real time, so frames are
// run with a short sleep; the game time of the test is what the back-off counts.
struct HttpDetection : ProfileFixture {
    test::HttpTestServer server;
    platform::CurlWebClient web{engine, platform::CurlWebClientDef{"zarvello-test", "*"}};
    std::unique_ptr<platform::HttpGeoIpService> http;

    void useService(const std::string& url) {
        http = std::make_unique<platform::HttpGeoIpService>(web, url);
        engine.services().geoip = http.get();
    }
    void TearDown() override {
        engine.scenes().unloadAll();
        engine.services().geoip = nullptr;
        http.reset();
        ProfileFixture::TearDown();
    }
    // Runs frames until the detection stops or `gameSeconds` of game time have passed.
    void runFor(double gameSeconds) {
        for (int i = 0; i < static_cast<int>(gameSeconds * 60); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    void waitUntil(const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < until) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

} // namespace

TEST_F(HttpDetection, SetsTheFlagFromARealAnswer) {
    server.route("/json", {200, "OK", {}, pakistan});
    useService(server.url("/json"));
    openMenu();
    waitUntil([] { return !PlayerInfo::flagName.empty(); });
    EXPECT_EQ(PlayerInfo::flagName, "PK");
    runFor(5);
    EXPECT_EQ(server.requests("/json"), 1);
}

// A service that keeps failing (503, or an answer of 10 MB that is stopped at the cap) is asked
// a bounded number of times: the old rule would have sent some 50 requests in 10 s.
TEST_F(HttpDetection, ADeadServiceIsNotFlooded) {
    struct Case {
        const char* path;
        test::HttpReply reply;
    } cases[] = {
        {"/down", {503, "Service Unavailable", {}, "busy"}},
        {"/huge", {200, "OK", {}, "", 10u << 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.route(c.path, c.reply);
        useService(server.url(c.path));
        log.clear();
        openMenu();
        runFor(10);
        EXPECT_GE(server.requests(c.path), 2);
        EXPECT_LE(server.requests(c.path), 7);
        EXPECT_TRUE(PlayerInfo::flagName.empty());
        EXPECT_GE(logged("noConnection,waiting for connection"), 2);
        EXPECT_FALSE(prefs.hasKey("flagName")) << "nothing was saved";
        EXPECT_EQ(PlayerInfo::coins, 1000) << "the profile is intact";
    }
}

// No network, then network: the flag comes with the first answer after the service is back.
TEST_F(HttpDetection, NoNetworkThenNetwork) {
    useService(server.url("/later")); // 404 until the route exists
    openMenu();
    runFor(2);
    EXPECT_TRUE(PlayerInfo::flagName.empty());
    int failed = server.requests("/later");
    EXPECT_GE(failed, 2);
    server.route("/later", {200, "OK", {}, pakistan});
    waitUntil([] { return !PlayerInfo::flagName.empty(); });
    EXPECT_EQ(PlayerInfo::flagName, "PK");
    runFor(10);
    EXPECT_EQ(server.requests("/later"), failed + 1);
}

// The reading of an answer on its own, on hostile text: pieces cover the text exactly, a code is
// what lies between the quotes after "countryCode":, and a huge answer is read in one pass.
TEST(GeoIpAnswerReading, PiecesAndCodes) {
    using zarvello::InitializeFlags;
    EXPECT_EQ(InitializeFlags::splitAtCommas(""), std::vector<std::string>{""});
    EXPECT_EQ(InitializeFlags::splitAtCommas(",a,,"), (std::vector<std::string>{"", "a", "", ""}));
    struct Case {
        const char* piece;
        const char* code;
    } cases[] = {
        {R"("countryCode":"PK")", "PK"},
        {R"(  "countryCode":"PK"})", "PK\""}, // the closing brace stays on the last piece
        {R"("countryCode":"PK":"x")", "PK"},  // cut before the next colon
        {R"("countryCode":)", ""},
        {R"("countryCode":")", ""},
        {R"("countryCode":"")", ""},
        {R"(countryCode:"PK")", ""}, // the field name needs its quotes
        {R"("countrycode":"PK")", ""},
        {R"("countryCode":"P)", ""}, // one quote: nothing between two
    };
    for (const auto& c : cases)
        EXPECT_EQ(InitializeFlags::countryCodeIn(c.piece), c.code) << c.piece;

    std::string huge;
    for (int i = 0; i < 500000; ++i)
        huge += "\"countryCode\":\"XX\",";
    auto pieces = InitializeFlags::splitAtCommas(huge);
    EXPECT_EQ(pieces.size(), 500001u);
    EXPECT_EQ(InitializeFlags::countryCodeIn(pieces.front()), "XX");
}
