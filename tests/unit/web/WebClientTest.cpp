#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/web/CurlWebClient.h"
#include "platform/web/NullWebClient.h"
#include "tests/support/HttpTestServer.h"

using namespace platform;
using namespace std::chrono_literals;
using test::HttpReply;

namespace {

constexpr float frame = 1.0f / 60.0f;
constexpr std::size_t streamed = 64u << 20; // what the big answers would send in full

// Waits on the wall clock without running a frame; false when `done` did not come true in time.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct WebFixture : testing::Test {
    test::HttpTestServer server;
    Engine engine;
    std::unique_ptr<CurlWebClient> web =
        std::make_unique<CurlWebClient>(engine, CurlWebClientDef{"zarvello-test", "*"});

    // Runs frames until `done` holds (bounded), the way the game would wait.
    bool framesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        return waitFor(
            [&] {
                engine.tick(frame);
                return done();
            },
            limit);
    }

    // Sends one request and runs frames until its answer arrives.
    std::optional<WebResponse> fetch(WebRequestDef def) {
        std::optional<WebResponse> answer;
        PendingCall call = web->send(std::move(def), [&](const WebResponse& r) { answer = r; });
        if (!framesUntil([&] { return answer.has_value(); }, 30s))
            ADD_FAILURE() << "no answer";
        return answer;
    }

    WebRequestDef request(const std::string& path) {
        WebRequestDef def;
        def.url = server.url(path);
        return def;
    }
};

} // namespace

// The answer comes only through the engine's completion step, on the thread that runs the frames.
TEST_F(WebFixture, GoodGetDeliversItsBodyOnTheMainThroughThePump) {
    server.route("/hello", {200, "OK", {}, "hello there"});
    std::optional<WebResponse> answer;
    std::thread::id calledOn;
    PendingCall call = web->get(server.url("/hello"), [&](const WebResponse& r) {
        answer = r;
        calledOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(waitFor([&] { return server.requests("/hello") == 1; }));
    std::this_thread::sleep_for(200ms); // the worker has the answer by now; no frame has run
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(call.isPending());

    ASSERT_TRUE(framesUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_TRUE(answer->ok()) << answer->error;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "hello there");
    EXPECT_TRUE(call.isDone());
    EXPECT_EQ(web->pendingCount(), 0u);
}

TEST_F(WebFixture, FollowsRedirectsAndPostsItsBody) {
    server.route("/hello", {200, "OK", {}, "arrived"});
    server.route("/hop1", {302, "Found", {"Location: /hop2"}, ""});
    server.route("/hop2", {301, "Moved Permanently", {"Location: /hello"}, ""});
    auto hopped = fetch(request("/hop1"));
    ASSERT_TRUE(hopped && hopped->ok()) << (hopped ? hopped->error : "");
    EXPECT_EQ(hopped->body, "arrived");
    EXPECT_EQ(hopped->url, server.url("/hello"));

    HttpReply echo;
    echo.echoRequestBody = true;
    server.route("/echo", echo);
    WebRequestDef post = request("/echo");
    post.method = "POST";
    post.body = R"({"score":3})";
    post.contentType = "application/json";
    auto echoed = fetch(post);
    ASSERT_TRUE(echoed && echoed->ok()) << (echoed ? echoed->error : "");
    EXPECT_EQ(echoed->body, post.body);
    EXPECT_NE(server.lastHead("/echo").find("Content-Type: application/json"), std::string::npos);
}

// Every way a request can go wrong ends in one answer with the error in words; none hangs.
TEST_F(WebFixture, FailuresAnswerWithTheirErrorText) {
    HttpReply slow{200, "OK", {}, "0123456789"};
    slow.stallMs = 20000;
    server.route("/slow", slow);
    HttpReply big;
    big.streamBytes = streamed;
    server.route("/big", big);
    HttpReply unannounced = big;
    unannounced.announceLength = false;
    server.route("/unannounced", unannounced);
    server.route("/loop", {302, "Found", {"Location: /loop"}, ""});
    server.route("/tofile", {302, "Found", {"Location: file:///etc/passwd"}, ""});
    test::RefusingPort refusing;

    struct Case {
        const char* what;
        std::string url;
        std::function<void(WebRequestDef&)> adjust;
        std::string errorContains;
        int status = -1; // -1: not checked
    };
    const Case cases[] = {
        {"a slow answer hits the total timeout", server.url("/slow"),
         [](auto& d) { d.totalTimeoutMs = 1000; }, "timed out"},
        {"an announced body over the cap", server.url("/big"), [](auto& d) { d.maxBodyBytes = 64 * 1024; },
         "more than the limit of 65536"},
        {"an unannounced body over the cap", server.url("/unannounced"),
         [](auto& d) { d.maxBodyBytes = 64 * 1024; }, "larger than the limit of 65536"},
        {"a redirect loop", server.url("/loop"), [](auto& d) { d.maxRedirects = 3; }, "redirects"},
        {"a redirect out of http", server.url("/tofile"), nullptr, "file"},
        {"a missing page", server.url("/missing"), nullptr, "HTTP 404 Not Found", 404},
        {"a refused connection", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/", nullptr,
         "connect", 0},
        {"not a web address", "file:///etc/passwd", nullptr, "not an http:// or https:// address", 0},
        {"an unknown method", server.url("/missing"), [](auto& d) { d.method = "DELETE"; },
         "unsupported method"},
    };
    for (const Case& c : cases) {
        WebRequestDef def;
        def.url = c.url;
        if (c.adjust)
            c.adjust(def);
        auto answer = fetch(def);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_FALSE(answer->ok()) << c.what;
        EXPECT_NE(answer->error.find(c.errorContains), std::string::npos) << c.what << ": " << answer->error;
        if (c.status >= 0) {
            EXPECT_EQ(answer->status, c.status) << c.what;
        }
        EXPECT_EQ(answer->body.find("root:"), std::string::npos) << c.what;
    }
    // The big answers were cut short, not read to the end and thrown away.
    EXPECT_LT(server.bodyBytesSent("/big"), streamed / 2);
    EXPECT_LT(server.bodyBytesSent("/unannounced"), streamed / 2);
    EXPECT_LE(server.requests("/loop"), 4);
    EXPECT_EQ(web->pendingCount(), 0u);
}

// A requester that is gone is never called: while the transfer runs (which is then stopped), and
// after the answer came in but before it was delivered.
TEST_F(WebFixture, RequesterDestroyedBeforeCompletionIsNotCalled) {
    HttpReply slow{200, "OK", {}, "0123456789"};
    slow.stallMs = 30000;
    server.route("/slow", slow);
    server.route("/hello", {200, "OK", {}, "hello"});
    struct Requester {
        PendingCall call;
        bool called = false;
    };
    bool anyCalled = false;
    auto inFlight = std::make_unique<Requester>();
    WebRequestDef patient = request("/slow");
    patient.totalTimeoutMs = 60000;
    inFlight->call = web->send(patient, [&](const WebResponse&) { anyCalled = true; });
    ASSERT_TRUE(waitFor([&] { return server.requests("/slow") == 1; }));
    inFlight.reset();
    // The server sees the hang-up long before its 30 s stall or the 60 s timeout would end it.
    EXPECT_TRUE(waitFor([&] { return server.hangUps("/slow") == 1; }, 15s));

    auto answered = std::make_unique<Requester>();
    answered->call = web->get(server.url("/hello"), [&](const WebResponse&) { anyCalled = true; });
    ASSERT_TRUE(waitFor([&] { return server.requests("/hello") == 1; }));
    std::this_thread::sleep_for(200ms);
    answered.reset();

    ASSERT_TRUE(framesUntil([&] { return web->pendingCount() == 0; }));
    for (int i = 0; i < 5; ++i)
        engine.tick(frame);
    EXPECT_FALSE(anyCalled);
}

// A discarded handle cancels at once; a detached one still completes.
TEST_F(WebFixture, DiscardedHandleCancelsAndDetachedOneCompletes) {
    server.route("/hello", {200, "OK", {}, "hello"});
    int discarded = 0, detached = 0;
    (void)web->get(server.url("/hello"), [&](const WebResponse&) { ++discarded; });
    web->get(server.url("/hello"), [&](const WebResponse&) { ++detached; }).detach();
    ASSERT_TRUE(framesUntil([&] { return detached == 1 && web->pendingCount() == 0; }));
    EXPECT_EQ(discarded, 0);
}

// Destroying the client with transfers running stops them; handles that outlive it cancel nothing.
TEST(WebClient, DestroyedWithRequestsInFlightCallsNoOne) {
    test::HttpTestServer server;
    HttpReply slow{200, "OK", {}, "0123456789"};
    slow.stallMs = 30000;
    server.route("/slow", slow);
    Engine engine;
    bool called = false;
    PendingCall call;
    {
        CurlWebClient web(engine, CurlWebClientDef{"zarvello-test", "*"});
        call = web.get(server.url("/slow"), [&](const WebResponse&) { called = true; });
        ASSERT_TRUE(waitFor([&] { return server.requests("/slow") == 1; }));
    }
    EXPECT_TRUE(waitFor([&] { return server.hangUps("/slow") == 1; }, 15s));
    call.cancel();
    for (int i = 0; i < 3; ++i)
        engine.tick(frame);
    EXPECT_FALSE(called);
}

TEST(NullWebClient, FailsEveryRequestOneFrameLater) {
    Engine engine;
    NullWebClient web(engine);
    std::optional<WebResponse> answer;
    PendingCall call = web.get("http://127.0.0.1:1/", [&](const WebResponse& r) { answer = r; });
    PendingCall cancelled = web.get("http://127.0.0.1:1/", [&](const WebResponse&) { ADD_FAILURE(); });
    cancelled.cancel();
    EXPECT_FALSE(answer);
    engine.tick(frame);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, NullWebClient::errorText);
    EXPECT_TRUE(call.isDone());
}
