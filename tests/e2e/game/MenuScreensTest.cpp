// Every screen the menu leads to, as a new player meets them on the first start: reached and left
// with the mouse alone and with the back key, and laid out so that nothing overlaps that should not
// and nothing runs past the canvas's edge. The layout is computed on the 1920×1080 reference canvas
// whatever the window (WindowTest checks that a window only scales and letterboxes it), so one
// check of the canvas holds at every window size.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>

#include "DriverProcess.h"
#include "platform/backends/sdl/Fonts.h"
#include "tests/support/Loopback.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One step of a walk: a click on an object (through the event system, so only what is shown and
// on top can be clicked), or the back key when `click` is null; then `shown` must be on screen.
struct Step {
    const char* click;
    const char* shown = nullptr;
};

// A screen: how it opens from the main menu, the object that is the screen, the objects whose
// layout is its own (checked for overlaps and edges), and how it closes again with the mouse and
// with the back key. Each close ends on the main menu with nothing else open.
struct Screen {
    const char* name;
    std::vector<Step> open;
    const char* shown;
    std::vector<const char*> roots;
    std::vector<Step> mouseClose;
    std::vector<Step> backClose;
};

const std::vector<Screen>& screens() {
    static const std::vector<Screen> all = {
        {"shop",
         {{"/Canvas/Home/ShopButton"}},
         "/Canvas/Shop",
         {"/Canvas/Shop"},
         {{"/Canvas/Shop/Panel/Header/Close"}},
         {{nullptr}}},
        {"free rewards",
         {{"/Canvas/Home/FreeRewardsButton"}},
         "/Canvas/FreeRewards",
         {"/Canvas/FreeRewards"},
         {{"/Canvas/FreeRewards/Panel/Header/Close"}},
         {{nullptr}}},
        {"share dialog",
         {{"/Canvas/Home/FreeRewardsButton"}, {"/Canvas/FreeRewards/Panel/Share/Button"}},
         "/SocialShare",
         {"/SocialShare"},
         {{"/SocialShare/Panel/Cancel", "/Canvas/FreeRewards"}, {"/Canvas/FreeRewards/Panel/Header/Close"}},
         {{nullptr, "/Canvas/FreeRewards"}, {nullptr}}},
        {"invitation dialog",
         {{"/Canvas/Home/FreeRewardsButton"}, {"/Canvas/FreeRewards/Panel/Invite/Button"}},
         "/SocialInvite",
         {"/SocialInvite"},
         {{"/SocialInvite/Panel/Cancel", "/Canvas/FreeRewards"}, {"/Canvas/FreeRewards/Panel/Header/Close"}},
         {{nullptr, "/Canvas/FreeRewards"}, {nullptr}}},
        {"bonus announcement",
         {{"/Canvas/Home/FreeRewardsButton"},
          {"/Canvas/FreeRewards/Panel/Share/Button"},
          {"/SocialShare/Panel/PostButton"}},
         "/Canvas/BonusScreen",
         {"/Canvas/BonusScreen"},
         {{"/Canvas/BonusScreen/Panel/OK", "/Canvas/FreeRewards"},
          {"/Canvas/FreeRewards/Panel/Header/Close"}},
         {{nullptr, "/Canvas/FreeRewards"}, {nullptr}}},
        {"settings",
         {{"/Canvas/Home/SettingsButton"}},
         "/Canvas/Settings/Main",
         {"/Canvas/Settings"},
         {{"/Canvas/Settings/Main/Header/Back"}},
         {{nullptr}}},
        {"settings: the social login",
         {{"/Canvas/Home/SettingsButton"}, {"/Canvas/Settings/Main/Facebook/Button"}},
         "/SocialLogin",
         {"/SocialLogin"},
         {{"/SocialLogin/Panel/Cancel", "/Canvas/Settings/Main"}, {"/Canvas/Settings/Main/Header/Back"}},
         {{nullptr, "/Canvas/Settings/Main"}, {nullptr}}},
        {"settings: avatar page",
         {{"/Canvas/Home/SettingsButton"}, {"/Canvas/Settings/Main/Avatar"}},
         "/Canvas/Settings/AvatarPicker",
         {"/Canvas/Settings/AvatarPicker"},
         {{"/Canvas/Settings/AvatarPicker/Panel/Done", "/Canvas/Settings/Main"},
          {"/Canvas/Settings/Main/Header/Back"}},
         {{nullptr, "/Canvas/Settings/Main"}, {nullptr}}},
        {"settings: nickname page",
         {{"/Canvas/Home/SettingsButton"}, {"/Canvas/Settings/Main/Nickname"}},
         "/Canvas/Settings/NameEditor",
         {"/Canvas/Settings/NameEditor"},
         {{"/Canvas/Settings/NameEditor/Panel/Cancel", "/Canvas/Settings/Main"},
          {"/Canvas/Settings/Main/Header/Back"}},
         {{nullptr, "/Canvas/Settings/Main"}, {nullptr}}},
        {"level selection",
         {{"/Canvas/Home/Play"}},
         "/Canvas/LevelSelection",
         {"/Canvas/LevelSelection", "/Canvas/Balances"},
         {{"/Canvas/LevelSelection/Back"}},
         {{nullptr}}},
        // The exit prompt belongs to the back key: no button opens it.
        {"exit prompt",
         {{nullptr}},
         "/Canvas/ExitPrompt",
         {"/Canvas/ExitPrompt"},
         {{"/Canvas/ExitPrompt/Panel/No"}},
         {{nullptr}}},
    };
    return all;
}

// The screens that, when shown, are something other than the bare main menu.
const char* const otherScreens[] = {"/Canvas/Shop",
                                    "/Canvas/FreeRewards",
                                    "/Canvas/BonusScreen",
                                    "/Canvas/Settings",
                                    "/Canvas/LevelSelection",
                                    "/Canvas/ExitPrompt",
                                    "/Canvas/ProfilePopUp",
                                    "/SocialShare",
                                    "/SocialLogin",
                                    "/SocialInvite",
                                    "/AdVideo",
                                    "/AdInterstitial"};

// ---- layout ---------------------------------------------------------------------------------------

struct Box {
    float x = 0, y = 0, w = 0, h = 0;
    static Box of(const json& r) {
        return {r["x"].get<float>(), r["y"].get<float>(), r["w"].get<float>(), r["h"].get<float>()};
    }
    bool overlaps(const Box& o) const {
        return std::min(x + w, o.x + o.w) - std::max(x, o.x) > 1 &&
               std::min(y + h, o.y + o.h) - std::max(y, o.y) > 1;
    }
    bool inside(const Box& o, float slack = 0.5f) const {
        return x >= o.x - slack && y >= o.y - slack && x + w <= o.x + o.w + slack &&
               y + h <= o.y + o.h + slack;
    }
    Box clippedTo(const Box& o) const {
        float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        float x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
        return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    std::string str() const {
        return std::string("(").append(std::to_string(int(x))) + "," + std::to_string(int(y)) + " " +
               std::to_string(int(w)) + "x" + std::to_string(int(h)) + ")";
    }
};
constexpr Box canvasBox{0, 0, 1920, 1080};

// One shown object of a screen, with the rectangle its picture takes: its own rectangle, or for a
// text the block of lines as the renderer lays them out in its rectangle. Under a mask only the
// part inside the mask is drawn.
struct Shown {
    std::string path;
    Box rect, ink;
    bool isText = false, isControl = false, masked = false, drawn = false;
    Box clip = canvasBox;
    Box visible() const { return ink.clippedTo(clip); }
    bool within(const Shown& o) const { return path.rfind(o.path + "/", 0) == 0; }
};

// Measures texts the way the renderer draws them: the same font at the text's size, wrapped at
// its rectangle's width, placed by its alignment.
class TextInk {
  public:
    TextInk() { m_ready = TTF_WasInit() || TTF_Init() == 0; }
    ~TextInk() {
        m_fonts.reset();
        if (m_ready)
            TTF_Quit();
    }
    std::optional<Box> of(const std::string& text, int size, int alignment, bool wrap, const Box& rect) {
        TTF_Font* font = m_ready ? fonts().text(size) : nullptr;
        if (!font || text.empty())
            return std::nullopt;
        SDL_Surface* s =
            TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                           wrap ? static_cast<Uint32>(std::max(1.0f, rect.w)) : 0);
        if (!s)
            return std::nullopt;
        float ax = static_cast<float>(alignment % 3) * 0.5f, ay = static_cast<float>(alignment / 3) * 0.5f;
        Box ink{rect.x + (rect.w - s->w) * ax, rect.y + (rect.h - s->h) * ay, float(s->w), float(s->h)};
        SDL_FreeSurface(s);
        return ink;
    }

  private:
    platform::sdl::Fonts& fonts() {
        if (!m_fonts)
            m_fonts = std::make_unique<platform::sdl::Fonts>();
        return *m_fonts;
    }
    bool m_ready = false;
    std::unique_ptr<platform::sdl::Fonts> m_fonts;
};

// A loopback port nothing listens on, below the range the system hands out to outgoing
// connections (32768 and up), so another test's client cannot take it before the game binds it.
int freePortBelowTheEphemeralRange() {
    std::random_device seed;
    for (int attempt = 0; attempt < 50; ++attempt) {
        int port = 20000 + static_cast<int>(seed() % 12000);
        if (zvtest::loopback::isFree(static_cast<std::uint16_t>(port)))
            return port;
    }
    return 29350;
}

// A game on a fresh data dir. Paced to the wall clock, since the lobby talks to a room service
// (started inside the game on a port of this run's own); no advert is ready, so the exit prompt
// is never covered by one.
class MenuScreens : public ::testing::Test {
  protected:
    fs::path data;
    std::unique_ptr<test::DriverProcess> game;

    void SetUp() override {
        char pattern[] = "/tmp/zarvello-menu-XXXXXX";
        data = mkdtemp(pattern);
        int port = freePortBelowTheEphemeralRange();
        game = std::make_unique<test::DriverProcess>(
            std::vector<std::string>{"--headless", "--drive", "--realtime", "--data-dir", data.string(),
                                     "--set", std::string("room.port=").append(std::to_string(port))});
        ok({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
        ok({{"cmd", "ads"}, {"videoReady", false}, {"interstitialLoaded", false}});
    }
    void TearDown() override {
        game.reset();
        fs::remove_all(data);
    }

    json ok(const json& request) {
        json answer = game->send(request);
        EXPECT_TRUE(answer.value("ok", false)) << request.dump() << " -> " << answer.dump();
        return answer;
    }
    bool shown(const std::string& path) {
        json objects = game->send({{"cmd", "find"}, {"path", path}}).value("objects", json::array());
        return !objects.empty() && objects[0].value("activeInHierarchy", false);
    }
    void step(const Step& s) {
        if (s.click)
            ok({{"cmd", "click"}, {"path", s.click}});
        else
            ok({{"cmd", "key"}, {"name", "escape"}});
        if (s.shown) {
            EXPECT_TRUE(shown(s.shown)) << (s.click ? s.click : "back key") << " should leave " << s.shown;
        }
    }
    // The main menu with nothing over it.
    void expectHome(const std::string& after) {
        EXPECT_TRUE(shown("/Canvas/Home/Play")) << "after " << after;
        for (const char* other : otherScreens)
            EXPECT_FALSE(shown(other)) << other << " is still open after " << after;
    }
    // Every shown object under the given roots, texts measured.
    std::vector<Shown> collect(const std::vector<const char*>& roots, TextInk& ink) {
        std::vector<Shown> out;
        for (const char* root : roots) {
            json tree = ok({{"cmd", "tree"}, {"path", root}}).value("tree", json());
            EXPECT_FALSE(tree.is_null()) << root;
            if (!tree.is_null())
                walk(tree, nullptr, ink, out);
        }
        return out;
    }
    void walk(const json& node, const Box* mask, TextInk& ink, std::vector<Shown>& out) {
        if (!node.value("activeInHierarchy", false))
            return;
        Shown s;
        s.path = node["path"];
        s.rect = Box::of(node["rect"]);
        s.masked = mask != nullptr;
        if (mask)
            s.clip = *mask;
        s.ink = s.rect;
        for (const auto& c : node["components"]) {
            std::string kind = c;
            s.isControl |= kind == "Button" || kind == "InputField" || kind == "Toggle" || kind == "Slider" ||
                           kind == "Scrollbar";
            s.drawn |= kind == "Image" || kind == "Text" || s.isControl;
            if (kind == "Text" && !node.value("text", std::string()).empty()) {
                json target = {{"path", s.path}, {"component", "Text"}};
                auto field = [&](const char* name) {
                    return game->send({{"cmd", "get"}, {"target", target}, {"field", name}})["value"];
                };
                if (auto measured =
                        ink.of(node["text"], field("fontSize").get<int>(), field("alignment").get<int>(),
                               field("wrap").get<bool>(), s.rect)) {
                    s.isText = true;
                    s.ink = *measured;
                }
            }
        }
        out.push_back(s);
        Box inner = mask ? s.rect.clippedTo(*mask) : s.rect;
        bool masks = false;
        for (const auto& c : node["components"])
            masks |= c == "RectMask";
        for (const auto& child : node["children"])
            walk(child, masks ? &inner : mask, ink, out);
    }
    // What is wrong with a screen's layout: a picture past the canvas's edge, a text too big for
    // its rectangle, and controls and texts that lie over one another (a text over the button it
    // labels is fine). Content under a mask (a scrolling list, a long name) may run past its edge.
    static std::vector<std::string> layoutFaults(const std::vector<Shown>& items) {
        std::vector<std::string> faults;
        for (const Shown& s : items) {
            if (s.masked || !s.drawn)
                continue;
            if (!s.rect.inside(canvasBox) || !s.ink.inside(canvasBox))
                faults.push_back(s.path + " runs past the canvas: " + s.ink.str());
            if (s.isText && !s.ink.inside(s.rect, 2))
                faults.push_back(s.path + " does not fit its rectangle " + s.rect.str() + ": " + s.ink.str());
        }
        for (std::size_t i = 0; i < items.size(); ++i)
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const Shown &a = items[i], &b = items[j];
                if (!(a.isText || a.isControl) || !(b.isText || b.isControl) || a.within(b) || b.within(a))
                    continue;
                if (a.visible().overlaps(b.visible()))
                    faults.push_back(a.path + " " + a.visible().str() + " overlaps " + b.path + " " +
                                     b.visible().str());
            }
        return faults;
    }
    void expectLaidOut(const std::string& name, const std::vector<const char*>& roots) {
        ok({{"cmd", "advance"}, {"frames", 2}});
        TextInk ink;
        auto items = collect(roots, ink);
        EXPECT_GT(items.size(), 3u) << name;
        for (const std::string& fault : layoutFaults(items))
            ADD_FAILURE() << name << ": " << fault;
    }
    // The lobby's stake list, once the room service answered (the log says why when it did not).
    void untilStakes() {
        json answer = game->send({{"cmd", "until"},
                                  {"path", "/Canvas/GamePanel/MatchSelection"},
                                  {"active", true},
                                  {"timeout", 30}});
        EXPECT_TRUE(answer.value("ok", false)) << answer.dump() << "\n"
                                               << game->send({{"cmd", "log"}, {"all", true}}).dump();
    }
    void open(const Screen& s) {
        for (const Step& o : s.open)
            step(o);
        ASSERT_TRUE(shown(s.shown)) << s.name << " did not open";
    }
};

TEST_F(MenuScreens, ANewPlayerReachesEveryScreenAndComesBackWithTheMouseAloneAndWithTheBackKey) {
    // The first start: the login prompt beside the menu; "continue as guest" takes it away.
    EXPECT_TRUE(shown("/Canvas/LoginPrompt"));
    EXPECT_TRUE(shown("/Canvas/Home/Play"));
    step({"/Canvas/LoginPrompt/Guest"});
    EXPECT_FALSE(shown("/Canvas/LoginPrompt"));
    expectHome("continue as guest");

    // With the mouse alone: every screen a button opens, closed by its own buttons.
    for (const Screen& s : screens()) {
        if (!s.open.front().click)
            continue;
        SCOPED_TRACE(std::string("mouse: ") + s.name);
        open(s);
        for (const Step& c : s.mouseClose)
            step(c);
        expectHome(std::string("closing ") + s.name + " with the mouse");
    }
    // The player's profile, opened from the box at the top left.
    step({"/Canvas/Home/Profile", "/Canvas/ProfilePopUp"});
    step({"/Canvas/ProfilePopUp/Panel/Close"});
    expectHome("closing the profile");

    // With the back key: the same screens (and the exit prompt it opens), closed by the key alone.
    for (const Screen& s : screens()) {
        SCOPED_TRACE(std::string("back key: ") + s.name);
        open(s);
        for (const Step& c : s.backClose)
            step(c);
        expectHome(std::string("closing ") + s.name + " with the back key");
    }

    // The duel lobby is a scene of its own: its stake list comes once the room service answers;
    // its "Menu" button goes back, and so does the back key.
    for (Step leave : {Step{"/Canvas/TopBar/Menu"}, Step{nullptr}}) {
        SCOPED_TRACE(leave.click ? "lobby: its Menu button" : "lobby: the back key");
        step({"/Canvas/Home/Duel"});
        ok({{"cmd", "until"}, {"scene", "MultiPlayerLobby"}, {"timeout", 5}});
        untilStakes();
        step(leave);
        ok({{"cmd", "until"}, {"scene", "MenuScene"}, {"timeout", 5}});
        expectHome("leaving the lobby");
        EXPECT_TRUE(shown("/Canvas/LoginPrompt")) << "a guest is offered the login on each menu load";
    }
}

TEST_F(MenuScreens, OnEveryScreenNothingOverlapsAndNothingRunsPastTheCanvas) {
    expectLaidOut("main menu with the login prompt",
                  {"/Canvas/Home", "/Canvas/Balances", "/Canvas/LoginPrompt"});
    step({"/Canvas/LoginPrompt/Guest"});
    expectLaidOut("main menu", {"/Canvas/Home", "/Canvas/Balances"});
    for (const Screen& s : screens()) {
        open(s);
        expectLaidOut(s.name, s.roots);
        for (const Step& c : s.mouseClose)
            step(c);
    }
    // A player who has saved up for a long time: the counters are at their widest.
    ok({{"cmd", "set"}, {"target", {{"static", "PlayerInfo"}}}, {"field", "coins"}, {"value", 1234567}});
    ok({{"cmd", "set"}, {"target", {{"static", "PlayerInfo"}}}, {"field", "gems"}, {"value", 123456}});
    ok({{"cmd", "call"},
        {"target", {{"component", "ScreenManager"}}},
        {"method", "updateUIStats"},
        {"args", json::array()}});
    expectLaidOut("main menu, 1,234,567 coins and 123,456 gems", {"/Canvas/Home", "/Canvas/Balances"});
    for (const char* name : {"shop", "free rewards"})
        for (const Screen& s : screens())
            if (s.name == std::string(name)) {
                open(s);
                expectLaidOut(std::string(name) + ", 1,234,567 coins and 123,456 gems", s.roots);
                for (const Step& c : s.mouseClose)
                    step(c);
            }
    step({"/Canvas/Home/Profile", "/Canvas/ProfilePopUp"});
    expectLaidOut("profile", {"/Canvas/ProfilePopUp"});
    step({"/Canvas/ProfilePopUp/Panel/Close"});
    step({"/Canvas/Home/Duel"});
    untilStakes();
    expectLaidOut("duel lobby: the stakes", {"/Canvas/TopBar", "/Canvas/GamePanel/MatchSelection"});
}

} // namespace
