// The HTTP port's files (--web-root): which paths are served and which are refused, the types, the
// precompressed files, the ETag and its 304, and that /healthz and /metrics keep their answers.

#include "nexo/server/HttpRoutes.h"
#include "nexo/server/Metrics.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using nexo::server::HttpRequestHead;

// Names are compared case-sensitively and the first match wins. An absent header comes back as an
// empty string, which is how the tests below check that none was sent.
std::string header(const nexo::server::HttpFileAnswer& answer, const std::string& name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name)
            return value;
    return {};
}

class WebRoot : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders; remove_all clears what an interrupted run with the same id left behind.
        base = fs::temp_directory_path() / ("zv-webroot-" + std::to_string(::getpid()));
        fs::remove_all(base);
        // The served folder lies one level below base, so outside.txt can sit out of its reach and
        // still go away with base in TearDown.
        root = base / "page";
        fs::create_directories(root / "sub");
        write(root / "index.html", "<html>page</html>");
        write(root / "index.wasm", "wasm bytes");
        // Not real gzip data: the text differs from index.wasm so that the body of an answer tells
        // which of the two files was sent.
        write(root / "index.wasm.gz", "packed wasm");
        write(root / "index.js", "js");
        write(root / "sub" / "b.data", "data");
        write(root / ".secret", "hidden");
        write(base / "outside.txt", "outside the root");
        fs::create_symlink(base / "outside.txt", root / "link.txt");
    }
    void TearDown() override { fs::remove_all(base); }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    // accept comes before ifNoneMatch here but after it in HttpRequestHead. Both are string_view,
    // so swapping them would still compile.
    nexo::server::HttpFileAnswer get(std::string_view target, std::string_view accept = {},
                                     std::string_view ifNoneMatch = {}) {
        return nexo::server::answerHttpPort(HttpRequestHead{target, ifNoneMatch, accept}, metrics,
                                            root.string());
    }

    fs::path base, root;
    nexo::server::Metrics metrics;
};

TEST_F(WebRoot, ServesTheFilesUnderTheRootAndNothingElse) {
    struct Case {
        const char* target;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"/", 200, "<html>page</html>"},
        {"/index.html?v=3", 200, "<html>page</html>"},
        {"/index.wasm", 200, "wasm bytes"},
        {"/sub/b.data", 200, "data"},
        {"/sub", 404, nullptr}, // a folder
        {"/sub/", 404, nullptr},
        {"/missing.js", 404, nullptr},
        {"/.secret", 404, nullptr},        // dot files
        {"/../outside.txt", 404, nullptr}, // out of the root by name
        {"/sub/../index.js", 404, nullptr},
        {"/link.txt", 404, nullptr}, // out of the root through a link
        {"//etc/passwd", 404, nullptr},
        {"/index%2ejs", 404, nullptr}, // escapes are not decoded into names
        {"/a\\b", 404, nullptr},
        {"index.js", 404, nullptr}, // not a path
    };
    for (const Case& c : cases) {
        auto answer = get(c.target);
        EXPECT_EQ(answer.answer.status, c.status) << c.target;
        // A null body marks a path that must be refused. Its answer is searched for the text of
        // outside.txt, so a 404 that still carried that file would fail.
        if (c.body)
            EXPECT_EQ(answer.answer.body, c.body) << c.target;
        else
            EXPECT_EQ(answer.answer.body.find("outside"), std::string::npos) << c.target;
    }
}

TEST_F(WebRoot, TypesCompressionAndRevalidation) {
    EXPECT_EQ(get("/index.wasm").answer.contentType, "application/wasm");
    EXPECT_EQ(get("/").answer.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(get("/index.js").answer.contentType, "text/javascript; charset=utf-8");
    EXPECT_EQ(get("/sub/b.data").answer.contentType, "application/octet-stream");
    // no-cache lets a browser keep the file but makes it ask again before use, which is when the
    // ETag and the 304 below come into play.
    EXPECT_EQ(header(get("/index.js"), "Cache-Control"), "no-cache");

    // The precompressed file, only to a request that takes gzip, with its type kept.
    auto packed = get("/index.wasm", "gzip, deflate, br");
    EXPECT_EQ(packed.answer.body, "packed wasm");
    EXPECT_EQ(packed.answer.contentType, "application/wasm");
    EXPECT_EQ(header(packed, "Content-Encoding"), "gzip");
    auto plain = get("/index.wasm", "br");
    EXPECT_EQ(plain.answer.body, "wasm bytes");
    EXPECT_EQ(header(plain, "Content-Encoding"), "");
    // A weight of 0 means that gzip is not acceptable, so finding the word in the header is not
    // enough to send the packed file.
    EXPECT_EQ(get("/index.wasm", "gzip;q=0").answer.body, "wasm bytes");
    EXPECT_EQ(get("/index.js", "gzip").answer.body, "js") << "no .gz beside it";

    // The ETag names the form sent; the same one asked again is a 304 without a body.
    std::string etag = header(plain, "ETag");
    // Stops on an empty tag, since the comparisons and the conditional request below need a real
    // one.
    ASSERT_FALSE(etag.empty());
    EXPECT_NE(header(packed, "ETag"), etag);
    // The empty accept selects the plain form, the one this tag was taken from.
    auto again = get("/index.wasm", "", etag);
    EXPECT_EQ(again.answer.status, 304);
    EXPECT_TRUE(again.answer.body.empty());
    EXPECT_EQ(get("/index.wasm", "", "\"other\"").answer.status, 200);
}

TEST_F(WebRoot, TheServiceAnswersStayAndNoRootServesNoFiles) {
    EXPECT_EQ(get("/healthz").answer.body, "ok\n");
    EXPECT_EQ(get("/metrics").answer.status, 200);
    // An empty root turns file serving off: index.html exists in the fixture's folder, yet the
    // answer is 404.
    auto noRoot = nexo::server::answerHttpPort(HttpRequestHead{"/index.html", {}, {}}, metrics, "");
    EXPECT_EQ(noRoot.answer.status, 404);
    auto gone = nexo::server::answerHttpPort(HttpRequestHead{"/index.html", {}, {}}, metrics,
                                             (base / "no-such-folder").string());
    EXPECT_EQ(gone.answer.status, 404);
}

} // namespace
