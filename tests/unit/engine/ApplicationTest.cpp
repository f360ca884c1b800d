// Opening an address: it reaches the backend's opener when there is one, a refusal is logged, and
// every address is recorded either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/UrlOpener.h"

namespace {

// Notes the address before deciding, so a refused one is still counted in opened. When accepts is
// false it fills error and returns false, and the "refused" case expects that text inside the
// logged message.
struct RecordingOpener final : platform::UrlOpener {
    std::vector<std::string> opened;
    bool accepts = true;
    bool open(const std::string& url, std::string& error) override {
        opened.push_back(url);
        if (!accepts)
            error = "no browser";
        return accepts;
    }
};

} // namespace

TEST(Application, AnAddressGoesToTheOpenerAndIsRecordedWithOrWithoutOne) {
    struct Case {
        const char* name;
        bool withOpener, accepts;
        const char* logged; // what the log says beyond the address
    };
    const Case cases[] = {
        {"opened", true, true, nullptr},
        {"refused", true, false, "the system could not open it (no browser)"},
        {"no opener", false, true, "nothing opens addresses on this backend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Log log;
        // setLog takes the address of a log local to this pass, so it is installed before openUrl
        // can write to it and detached at the end of the pass, before the log is destroyed.
        platform::setLog(&log);
        platform::Application app;
        RecordingOpener opener;
        opener.accepts = c.accepts;
        if (c.withOpener)
            app.opener = &opener;
        app.openUrl("https://zarvello.example/store");
        EXPECT_EQ(app.openedUrls, std::vector<std::string>{"https://zarvello.example/store"});
        // A refusal still counts as one, because the address did reach the opener; without an
        // opener attached the count stays 0, while openedUrls holds the address in all three
        // cases.
        EXPECT_EQ(opener.opened.size(), c.withOpener ? 1u : 0u);
        EXPECT_TRUE(log.contains("open url: https://zarvello.example/store"));
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged));
        else
            EXPECT_FALSE(log.contains("could not")) << "an opened address logs no failure";
        platform::setLog(nullptr);
    }
}
