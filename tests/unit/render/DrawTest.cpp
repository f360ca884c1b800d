/*
 * Builds small scenes in code and checks what the renderer makes of them, as entries of a DrawList
 * or as pixels of an offscreen image. OffscreenRun carries the pixel tests: its constructor starts
 * an engine on the given builder and ticks it once, after which shot() returns the picture as an
 * RGBA surface. The list tests need only an Engine, because buildDrawList reads the started scene
 * directly. The sprite library is set globally for the length of a run, and a test must check the
 * backend before using it. Two tests need no scene: the letterbox arithmetic and the null
 * backend's catalogue.
 */
#include <gtest/gtest.h>

#include <SDL_image.h>
#include <unistd.h>

#include "RenderTestSupport.h"
#include "platform/backends/sdl/SdlCanvas.h"
#include "platform/backends/sdl/SdlHandles.h"
#include "platform/engine/Engine.h"
#include "platform/render/CardArt.h"
#include "platform/render/DrawList.h"
#include "platform/render/RenderBackend.h"
#include "platform/render/TestBoard.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/Text.h"

using namespace platform;

namespace {

// Every byte is 255, so the sprite is opaque white and an Image's own colour decides what reaches
// the screen.
SpritePtr whiteSprite() {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(8 * 8 * 4, 255);
    return Sprite::make("white", 8, 8, pixels);
}

// The rect is relative to the parent: a child at 50,50 in a parent at 100,100 lands at 150,150.
// The returned reference lets callers add a component or change the transform in the same
// statement.
GameObject& place(GameObject& parent, const std::string& name, Rect r) {
    GameObject& o = parent.addChild(name);
    o.rect = RectTransform::fixed(r.x, r.y, r.w, r.h);
    return o;
}

// A 1920×1080 offscreen engine (one canvas pixel per image pixel) running the given builder.
struct OffscreenRun {
    Engine engine;
    std::unique_ptr<RenderBackend> backend;
    SpriteLibrary library;
    explicit OffscreenRun(SceneBuilder build, int width = 1920, int height = 1080) {
        WindowDef def;
        def.width = width;
        def.height = height;
        def.library = &library;
        def.art.withFlags = false;
        backend = makeRenderBackend("offscreen", def);
        // A constructor cannot use ASSERT macros, so a missing backend is left null here and the
        // engine is never started. That is why the tests assert run.backend before they call
        // shot() or tick again.
        if (!backend)
            return;
        setSprites(&library);
        engine.addSystem(&backend->system());
        engine.scenes().setBuildList({{"Test", std::move(build)}});
        engine.start();
        // The first frame is drawn here, so a screenshot can be taken at once and framesDrawn()
        // already reads 1.
        engine.tick(1 / 60.0f);
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // library still exists.
    ~OffscreenRun() { setSprites(nullptr); }
    // The picture goes out through a PNG file and back, so the saved screenshot is what gets
    // tested. The function returns a value and so can only EXPECT; callers assert that the surface
    // is not null. The conversion to RGBA matters because rendertest::pixel reads four bytes per
    // pixel in that order.
    sdl::Surface shot() {
        // ctest runs cases in parallel processes: one file per process.
        std::string file = testing::TempDir() + "/render_shot_" + std::to_string(getpid()) + ".png";
        auto written = backend->screenshot(file);
        EXPECT_TRUE(written.ok()) << written.message();
        return sdl::toRgba(sdl::Surface(IMG_Load(file.c_str())));
    }
};

// The margins leave room for blending and rounding; alpha in p[3] is not looked at.
bool isRed(std::array<int, 4> p) {
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}
bool isBlack(std::array<int, 4> p) {
    return p[0] < 40 && p[1] < 40 && p[2] < 40;
}

} // namespace

// Fills cut the picture where they should: a table of methods, origins and amounts, each with a
// point that must be painted and one that must not.
TEST(Draw, OffscreenScreenshotShowsImageFillsAndText) {
    struct Case {
        Image::FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        // Fractions of the box, from 0,0 at its top left to 1,1 at its bottom right.
        Vec2 painted, empty;
    };
    // Each pair of points lies clear of the cut. A horizontal fill of 0.3 from the right covers x
    // from 0.7 to 1, so 0.9 is painted and 0.5 is not. The last row starts at the bottom and goes
    // clockwise through lower left, upper left and upper right, which leaves only the lower right
    // quarter empty.
    const Case cases[] = {
        {Image::FillMethod::Horizontal, Image::OriginLeft, true, 0.5f, {0.25f, 0.5f}, {0.75f, 0.5f}},
        {Image::FillMethod::Horizontal, Image::OriginRight, true, 0.3f, {0.9f, 0.5f}, {0.5f, 0.5f}},
        {Image::FillMethod::Vertical, Image::OriginBottom, true, 0.25f, {0.5f, 0.9f}, {0.5f, 0.5f}},
        {Image::FillMethod::Vertical, Image::OriginTop, true, 0.25f, {0.5f, 0.1f}, {0.5f, 0.5f}},
        // Radial from the top, a quarter clockwise: only the upper right quarter.
        {Image::FillMethod::Radial360, 2, true, 0.25f, {0.75f, 0.25f}, {0.25f, 0.25f}},
        {Image::FillMethod::Radial360, 2, false, 0.25f, {0.25f, 0.25f}, {0.75f, 0.25f}},
        {Image::FillMethod::Radial360, 0, true, 0.75f, {0.25f, 0.75f}, {0.75f, 0.75f}},
    };
    const Rect box{100, 100, 400, 400};
    for (const Case& c : cases) {
        OffscreenRun run([&](Scene& s) {
            GameObject& root = s.create("Root");
            // A black background makes the unfilled part of the box readable as black.
            root.addComponent<Image>().color = colors::black;
            auto& img = place(root, "Fill", box).addComponent<Image>();
            img.sprite = whiteSprite();
            img.color = Color::rgb(0xFF0000);
            img.type = Image::Type::Filled;
            img.fillMethod = c.method;
            img.fillOrigin = c.origin;
            img.fillClockwise = c.clockwise;
            img.setFillAmount(c.amount);
            auto& text = place(root, "Label", {700, 100, 600, 200}).addComponent<Text>();
            text.text = "HELLO";
            text.fontSize = 120;
        });
        ASSERT_NE(run.backend, nullptr);
        auto image = run.shot();
        ASSERT_NE(image, nullptr);
        // Turns a fraction into an image pixel: 0.25, 0.5 becomes 100 + 0.25 * 400 = 200 across
        // and 100 + 0.5 * 400 = 300 down.
        auto at = [&](Vec2 f) {
            return rendertest::pixel(image.get(), int(box.x + f.x * box.w), int(box.y + f.y * box.h));
        };
        EXPECT_TRUE(isRed(at(c.painted))) << int(c.method) << "/" << c.origin << " painted point";
        EXPECT_TRUE(isBlack(at(c.empty))) << int(c.method) << "/" << c.origin << " empty point";
        // Counts light pixels in the label's 600×200 rect. The fill box ends at x = 500, so its
        // red cannot add to the count. The limit is 2000 of 120,000 pixels, low enough not to
        // depend on exact glyph shapes.
        int bright = 0;
        for (int y = 100; y < 300; ++y)
            for (int x = 700; x < 1300; ++x)
                bright += rendertest::pixel(image.get(), x, y)[0] > 200;
        EXPECT_GT(bright, 2000) << "the text was not drawn";
    }
}

TEST(Draw, ListFollowsHierarchyActivityGroupAlphaAndTransforms) {
    Engine engine;
    engine.scenes().setBuildList({{"Test", [](Scene& s) {
                                       GameObject& root = s.create("Root");
                                       // Root has no graphic of its own and adds no item, but its
                                       // alpha reaches its descendants: A's opaque red comes out
                                       // with alpha 0.5.
                                       root.addComponent<CanvasGroup>().alpha = 0.5f;
                                       GameObject& a = place(root, "A", {0, 0, 100, 100});
                                       a.addComponent<Image>().color = Color::rgb(0xFF0000);
                                       place(a, "A1", {10, 10, 20, 20}).addComponent<Image>();
                                       GameObject& hidden = place(root, "Hidden", {0, 0, 10, 10});
                                       hidden.addComponent<Image>();
                                       hidden.setActive(false);
                                       GameObject& b = place(root, "B", {200, 0, 100, 50});
                                       // With the pivot in the middle, the position 250,25 is the
                                       // centre of the same 100×50 rect that place() set from its
                                       // corner. Scale and rotation then turn about that centre
                                       // and leave it where it is.
                                       b.rect.pivot = {0.5f, 0.5f};
                                       b.rect.anchoredPosition = {250, 25};
                                       b.rect.scale = {2, 2};
                                       b.rect.rotation = 90;
                                       b.addComponent<Text>().text = "b";
                                   }}});
    engine.start();
    DrawList list;
    buildDrawList(engine, list);
    // A, A1 and B in hierarchy order; the inactive object is left out. The assert stops the test
    // before the indexing below could run past the end.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(list[1].rect, (Rect{10, 10, 20, 20}));
    EXPECT_EQ(list[2].kind, DrawItem::Kind::Label);
    // The item's rect is scaled but not turned: the width is 100 * 2 = 200 around the unchanged
    // centre, and the angle is carried separately in rotation. The text keeps its default font
    // size, which the scale of 2 brings to 64.
    EXPECT_NEAR(list[2].rect.w, 200, 1e-3);
    EXPECT_NEAR(list[2].rect.x + list[2].rect.w / 2, 250, 1e-3);
    EXPECT_NEAR(list[2].rotation, 90, 1e-3);
    EXPECT_NEAR(list[2].fontSize, 64, 1e-3);
}

// A mask cuts what lies below it: items wholly outside are not listed, items across its edge are
// listed with the clip, nested masks intersect, and the pixels outside the clip stay untouched.
TEST(Draw, RectMaskClipsItsSubtreeInTheListAndOnScreen) {
    auto build = [](Scene& s) {
        GameObject& root = s.create("Root");
        root.addComponent<Image>().color = colors::black;
        // On the canvas the view spans x 100 to 500 and y 100 to 400. Inside lies at 150 to 250
        // both ways, Across runs from x 400 to 700 over the right edge, and Outside starts at x
        // 600.
        GameObject& view = place(root, "View", {100, 100, 400, 300});
        view.addComponent<RectMask>();
        place(view, "Inside", {50, 50, 100, 100}).addComponent<Image>().color = Color::rgb(0x00FF00);
        place(view, "Across", {300, 0, 300, 100}).addComponent<Image>().color = Color::rgb(0xFF0000);
        place(view, "Outside", {500, 0, 100, 100}).addComponent<Image>().color = Color::rgb(0x0000FF);
        // Inner spans x 50 to 250 and y 300 to 500, so it sticks out of the view on the left and
        // below. What both masks share is x 100 to 250 and y 300 to 400, the clip expected for
        // Deep.
        GameObject& inner = place(view, "Inner", {-50, 200, 200, 200});
        inner.addComponent<RectMask>();
        place(inner, "Deep", {0, 0, 400, 400}).addComponent<Image>().color = Color::rgb(0xFF0000);
    };
    Engine engine;
    engine.scenes().setBuildList({{"Test", build}});
    engine.start();
    DrawList list;
    buildDrawList(engine, list);
    ASSERT_EQ(list.size(), 4u); // background, inside, across, deep
    EXPECT_FALSE(list[0].clipped);
    EXPECT_FALSE(list[1].clipped) << "wholly inside needs no clip";
    EXPECT_TRUE(list[2].clipped);
    EXPECT_EQ(list[2].clip, (Rect{100, 100, 400, 300}));
    EXPECT_TRUE(list[3].clipped);
    EXPECT_EQ(list[3].clip, (Rect{100, 300, 150, 100})) << "the two masks' overlap";

    // The same builder now goes through the real drawing, to show that the clips in the list are
    // obeyed on screen.
    OffscreenRun run(build);
    ASSERT_NE(run.backend, nullptr);
    auto image = run.shot();
    ASSERT_NE(image, nullptr);
    // Each black point lies within a picture that would show there without the clip. At 650,150
    // both Across and Outside would paint; 300,350 is in the view but right of Inner's edge at
    // 250; 200,450 is in Inner but below the view's edge at 400.
    const auto px = [&](int x, int y) { return rendertest::pixel(image.get(), x, y); };
    EXPECT_TRUE(isRed(px(450, 150))) << "the part of Across inside the mask";
    EXPECT_TRUE(isBlack(px(550, 150))) << "the part of Across outside the mask";
    EXPECT_TRUE(isBlack(px(650, 150))) << "Outside";
    EXPECT_TRUE(isRed(px(200, 350))) << "Deep inside both masks";
    EXPECT_TRUE(isBlack(px(300, 350))) << "Deep outside the inner mask";
    EXPECT_TRUE(isBlack(px(200, 450))) << "Deep outside the outer mask";
}

// An unchanged frame is not drawn again; a change is.
TEST(Draw, IdenticalFramesAreSkipped) {
    // Set by the builder while the run is constructed; it stays usable because the scene lives in
    // run's engine.
    Image* image = nullptr;
    OffscreenRun run([&](Scene& s) { image = &s.create("Root").addComponent<Image>(); });
    ASSERT_NE(run.backend, nullptr);
    long long drawn = run.backend->framesDrawn();
    EXPECT_EQ(drawn, 1);
    run.engine.tick(1 / 60.0f);
    run.engine.tick(1 / 60.0f);
    EXPECT_EQ(run.backend->framesDrawn(), drawn);
    // A plain field write with no call to announce it, so the change has to be noticed from the
    // scene's content.
    image->color = colors::red;
    run.engine.tick(1 / 60.0f);
    EXPECT_EQ(run.backend->framesDrawn(), drawn + 1);
}

TEST(Draw, CanvasIsLetterboxedAndPointerMapsBack) {
    // The scale is the smaller of 2560 / 1920 and 1080 / 1080, which is 1, and the spare 640
    // pixels are split into two bars of 320. toCanvas takes the offset off and then divides by the
    // scale.
    auto wide = sdl::Letterbox::fit(2560, 1080); // bars left and right
    EXPECT_FLOAT_EQ(wide.scale, 1);
    EXPECT_FLOAT_EQ(wide.offsetX, 320);
    Vec2 p = wide.toCanvas({320 + 960, 540});
    EXPECT_FLOAT_EQ(p.x, 960);
    // Here the width decides: 960 / 1920 = 0.5 makes the canvas 540 high, leaving (960 - 540) / 2
    // = 210 above it. The window point 0,210 is therefore the canvas origin.
    auto tall = sdl::Letterbox::fit(960, 960); // bars top and bottom
    EXPECT_FLOAT_EQ(tall.scale, 0.5f);
    EXPECT_FLOAT_EQ(tall.offsetY, 210);
    Vec2 q = tall.toCanvas({0, 210});
    EXPECT_FLOAT_EQ(q.x, 0);
    EXPECT_FLOAT_EQ(q.y, 0);
}

// The bars beside the canvas go dark with a screen that dims the whole canvas, so the dimmed
// canvas has no lighter seam beside it: on a background in the bars' own colour the bar and the
// canvas's edge read the same, whatever the layers. Layers under an opaque full-canvas one (an
// advert over a dimmed panel) and layers smaller than the canvas leave the bars alone.
TEST(Draw, TheBarsAreDimmedWithTheWholeCanvas) {
    const Color night = palette::color(palette::night);
    const int plain[3] = {int((palette::night >> 16) & 0xff), int((palette::night >> 8) & 0xff),
                          int(palette::night & 0xff)};
    struct Layer {
        Rect rect;
        Color color;
    };
    struct Case {
        const char* name;
        std::vector<Layer> layers; // over a night background
        bool dimmed;               // the bars are darker than plain night
        bool edgeIsNight;          // the canvas's edge still shows the background undimmed
    };
    const Rect whole{0, 0, 1920, 1080};
    const Color dim = Color::rgb(0x000000, 0.6f);
    // The two flags are separate because an opaque top layer hides the background at the edge
    // while the bars stay plain, so both are false there. The small panel starts 100 pixels in, so
    // the edge pixel still shows the background.
    const Case cases[] = {
        {"nothing over the background", {}, false, true},
        {"one dim layer", {{whole, dim}}, true, false},
        {"two dim layers", {{whole, dim}, {whole, Color::rgb(0x000000, 0.5f)}}, true, false},
        {"a dim layer under an opaque screen", {{whole, dim}, {whole, Color::rgb(0x336699)}}, false, false},
        {"a dim panel smaller than the canvas", {{{100, 100, 1720, 880}, dim}}, false, true},
    };
    // Both windows keep the canvas at scale 1 and differ in where the bars are: 320 wide at the
    // sides, or 180 high above and below. The bar point is mid-bar and the edge point two pixels
    // into the canvas.
    struct Size {
        int width, height;
        Vec2 bar;  // a bar's pixel
        Vec2 edge; // the canvas's pixel just inside the edge beside it
    } sizes[] = {{2560, 1080, {160, 540}, {322, 540}}, {1920, 1440, {960, 90}, {960, 182}}};
    for (const Size& size : sizes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + ": " + c.name);
            OffscreenRun run(
                [&](Scene& s) {
                    GameObject& root = s.create("Root");
                    root.addComponent<Image>().color = night;
                    int i = 0;
                    // Layers are added as siblings in table order, so a later one covers an
                    // earlier one.
                    for (const Layer& layer : c.layers)
                        place(root, "Layer" + std::to_string(i++), layer.rect).addComponent<Image>().color =
                            layer.color;
                },
                size.width, size.height);
            ASSERT_NE(run.backend, nullptr);
            auto image = run.shot();
            ASSERT_NE(image, nullptr);
            // The screenshot covers the whole window with its bars, not just the canvas.
            ASSERT_EQ(image->w, size.width);
            ASSERT_EQ(image->h, size.height);
            auto bar = rendertest::pixel(image.get(), int(size.bar.x), int(size.bar.y));
            auto edge = rendertest::pixel(image.get(), int(size.edge.x), int(size.edge.y));
            for (int channel = 0; channel < 3; ++channel) {
                // A dimmed bar is compared with the canvas beside it rather than with a computed
                // colour; the tolerance of 1 allows for rounding.
                if (c.dimmed) { // dimmed as the canvas beside it, with no seam
                    EXPECT_NEAR(bar[channel], edge[channel], 1) << "channel " << channel;
                } else {
                    EXPECT_EQ(bar[channel], plain[channel]) << "channel " << channel;
                }
                if (c.edgeIsNight) {
                    EXPECT_EQ(edge[channel], plain[channel]) << "channel " << channel;
                }
            }
            // Bar and edge would also match if neither were dimmed, so blue must drop by more than
            // 10 in the dimmed cases, and in no others.
            EXPECT_EQ(bar[2] < plain[2] - 10, c.dimmed) << "blue " << bar[2];
        }
    }
}

// The null backend needs no SDL: every picture exists by name with its size, without pixels.
TEST(Draw, NullBackendRegistersTheWholeCatalogueByName) {
    SpriteLibrary library;
    WindowDef def;
    def.library = &library;
    // The library is filled through the pointer in def, so the lookups below work without an
    // engine or a tick.
    auto backend = makeNullRenderBackend(def);
    auto refused = backend->screenshot("x.png");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.message(), "");
    for (const char* name : {"cup1", "cup5", "slot", "star", "starEmpty", "coin", "gem", "button", "panel",
                             "progressBar", "bubble", "lock", "avatar/player/5", "avatar/opponent/27",
                             "emote/11", "flag/gb-eng", "flag/kosovo"}) {
        auto sprite = library.get(name);
        ASSERT_NE(sprite, nullptr) << name;
        EXPECT_GT(sprite->width, 0);
        EXPECT_EQ(sprite->pixels, nullptr);
    }
    for (auto& [id, vertical] : defaultDeck(40)) {
        auto sprite = library.get(cardSpriteName(id, vertical));
        ASSERT_NE(sprite, nullptr) << id;
        // An upright card must not be wider than it is high, and a lying one must be.
        EXPECT_EQ(sprite->width > sprite->height, !vertical);
    }
}

// The board in docs/look.md: cups in slots keep their colours on screen at 1:1.
TEST(Draw, TestBoardShowsCupsInTheirSlots) {
    OffscreenRun run([](Scene& s) { buildTestBoard(s); });
    ASSERT_NE(run.backend, nullptr);
    auto image = run.shot();
    ASSERT_NE(image, nullptr);
    std::string order;
    for (GameObject* cup : {run.engine.find("/Board/Table/Cup0"), run.engine.find("/Board/Table/Cup1")}) {
        ASSERT_NE(cup, nullptr);
        // The world rect serves directly as pixel coordinates because the default window is
        // 1920×1080, the canvas's own size.
        Rect r = cup->worldRect();
        order += rendertest::nearestCup(
            rendertest::pixel(image.get(), int(r.x + r.w * 0.5f), int(r.y + r.h * 0.845f)));
    }
    // One digit per cup, in the order searched: the first is nearest to cupColors[2] and the
    // second to cupColors[0]. A colour close to none would give '?' and fail.
    EXPECT_EQ(order, "31");
}
