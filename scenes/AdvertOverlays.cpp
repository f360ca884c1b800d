/*
 * Builds the advert screens as object trees in the persistent scene and keeps Ref handles to them,
 * so later calls can update or destroy them. The banner lives on its own, while opening either
 * full-screen advert first destroys the one that is showing. A video is opened once and then
 * driven from outside: each progress call redraws the bar, countdown, picture and buttons from the
 * values passed in. Button presses only run the caller's callbacks, so an advert stays up until
 * closeFullScreen or another opening removes it.
 */
#include "scenes/AdvertOverlays.h"

#include <cmath>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/ScreenDim.h"
#include "scenes/Widgets.h"

namespace zarvello::ui {

namespace {

// The game's own adverts: a picture, a title and a line.
struct HouseAdLook {
    const char* sprite;
    const char* title;
    const char* line;
};
constexpr HouseAdLook houseAds[] = {
    {"cup2", "Beat the clock!", "Match the cups to the card before time runs out."},
    {"coin", "Duel a friend", "Race another player online and win their stake."},
    {"star", "Power up!", "Upgrade Time, Zoom, Hints and Auto Fill in the shop."},
};
// Wraps any index into the table, negative ones included. With 3 entries, index 4 gives 1; index
// -1 gives -1 % 3 = -1, then (-1 + 3) % 3 = 2. Without the added count, a negative remainder would
// index before the array.
const HouseAdLook& lookOf(platform::HouseAd ad) {
    constexpr int count = sizeof houseAds / sizeof houseAds[0];
    return houseAds[((ad.index % count) + count) % count];
}

// Does nothing for an empty handle, and clears the handle afterwards, so calling it twice is
// harmless.
void destroy(platform::Ref<platform::GameObject>& ref) {
    if (platform::GameObject* object = ref.get())
        object->destroy();
    ref = {};
}

// The picture, title and line of an advert inside `parent` (a panel `w` wide); returns the picture.
platform::GameObject& adContent(platform::Scene& scene, platform::GameObject& parent, const HouseAdLook& look,
                                float w) {
    text(scene, parent,
         {.name = "Tag",
          .rect = at(50, 30, 600, 50),
          .text = "Advertisement",
          .fontSize = 28,
          .alignment = platform::TextAnchor::MiddleLeft,
          .bold = false});
    auto& picture =
        image(scene, parent, {.name = "Picture", .rect = centred(260, 260, 0, -150), .sprite = look.sprite});
    // The width leaves a margin of 40 on both sides: a 1300 wide panel gives text 1220 wide
    // starting at 40.
    text(scene, parent,
         {.name = "Title", .rect = at(40, 410, w - 80, 90), .text = look.title, .fontSize = 64});
    text(scene, parent,
         {.name = "Line", .rect = at(40, 500, w - 80, 70), .text = look.line, .fontSize = 36, .bold = false});
    return picture.gameObject();
}

} // namespace

// Follows ScreenDim each frame and calls setActive only when the state differs.
void BannerShade::lateUpdate() {
    if (shade && shade->activeSelf() != ScreenDim::anyShown())
        shade->setActive(ScreenDim::anyShown());
}

const platform::ClassInfo& BannerShade::reflection() const {
    static const platform::ClassInfo info =
        platform::Reflect<BannerShade>("BannerShade").field("shade", &BannerShade::shade).build();
    return info;
}

// The objects belong to the persistent scene, not to this class, so they would stay on screen if
// not destroyed here. closeFullScreen leaves the banner alone, hence the separate call.
AdvertOverlays::~AdvertOverlays() {
    destroy(m_banner);
    closeFullScreen();
}

void AdvertOverlays::setBanner(bool visible, const platform::BannerDef&, platform::HouseAd ad) {
    if (!visible) {
        destroy(m_banner);
        return;
    }
    // A banner already up is kept as it is: a different advert passed now shows only after the
    // banner has been hidden and shown again.
    if (m_banner.get())
        return;
    platform::Scene& scene = m_engine.scenes().persistent();
    auto& root = scene.create("AdBanner");
    root.rect = at(0, 0, 1920, 1080);
    auto& panel =
        image(scene, root,
              {.name = "Panel", .rect = at(1135, 22, 330, 104), .sprite = "panel", .color = palette::panel});
    image(scene, panel.gameObject(), {.name = "Icon", .rect = at(14, 17, 70, 70), .sprite = "star"});
    text(scene, panel.gameObject(),
         {.name = "Text", .rect = at(92, 8, 228, 56), .text = lookOf(ad).title, .fontSize = 30});
    text(scene, panel.gameObject(),
         {.name = "Ad", .rect = at(92, 62, 228, 36), .text = "Ad · Zarvello", .fontSize = 26, .bold = false});
    // Created after the panel and with the same rectangle, so it is drawn over the whole banner.
    auto& shade =
        image(scene, root, {.name = "Shade", .rect = at(1135, 22, 330, 104), .color = ScreenDim::shade});
    // The component sits on the root, not on the image it switches, so hiding the shade leaves the
    // component's own object active.
    root.addComponent<BannerShade>().shade = &shade.gameObject();
    // Sets the state at once, so a banner opened while a screen is dimmed does not start out
    // bright.
    shade.gameObject().setActive(ScreenDim::anyShown());
    m_banner = &root;
}

// Returns the panel, to which callers add their content; the root that must be destroyed later is
// its parent.
platform::GameObject& AdvertOverlays::fullScreen(const char* name) {
    platform::Scene& scene = m_engine.scenes().persistent();
    auto& root = scene.create(name);
    root.rect = at(0, 0, 1920, 1080);
    image(scene, root,
          {.name = "Dim", .rect = at(0, 0, 1920, 1080), .color = palette::night, .raycastTarget = true});
    auto& panel = image(scene, root,
                        {.name = "Panel",
                         .rect = centred(1300, 820),
                         .sprite = "panel",
                         .color = palette::panel,
                         .raycastTarget = true});
    return panel.gameObject();
}

namespace {

// The red "X" at the top right of a full-screen advert; `closed` runs when it is pressed.
platform::Button& closeButton(platform::Scene& scene, platform::GameObject& panel,
                              std::function<void()> closed) {
    // 1300 is the panel width set in fullScreen: the button spans 1150 to 1270, leaving 30 at the
    // right, the same as at the top.
    auto& close = button(scene, panel,
                         {.name = "Close",
                          .rect = at(1300 - 150, 30, 120, 120),
                          .label = "X",
                          .sprite = "buttonRed",
                          .labelColor = palette::white,
                          .fontSize = 56});
    close.onClick.addListener([closed = std::move(closed)] {
        if (closed)
            closed();
    });
    return close;
}

} // namespace

void AdvertOverlays::openInterstitial(platform::HouseAd ad, std::function<void()> closed) {
    closeFullScreen();
    platform::Scene& scene = m_engine.scenes().persistent();
    auto& panel = fullScreen("AdInterstitial");
    adContent(scene, panel, lookOf(ad), 1300);
    closeButton(scene, panel, std::move(closed));
    m_interstitial = panel.parent();
}

void AdvertOverlays::openVideo(platform::HouseAd ad, const platform::HouseVideo& video,
                               std::function<void()> skipped, std::function<void()> closed) {
    closeFullScreen();
    // Kept because setVideoProgress needs the duration and the skip rule on every call.
    m_shown = video;
    platform::Scene& scene = m_engine.scenes().persistent();
    auto& panel = fullScreen("AdVideo");
    m_picture = &adContent(scene, panel, lookOf(ad), 1300);
    image(scene, panel, {.name = "BarBack", .rect = at(100, 640, 1100, 40), .sprite = "progressBarBack"});
    auto& bar =
        image(scene, panel, {.name = "Bar", .rect = at(100, 640, 1100, 40), .sprite = "progressBarGold"});
    // A filled image shows only part of itself, so the bar grows over the equally sized back
    // without being resized.
    bar.type = platform::Image::Type::Filled;
    bar.fillMethod = platform::Image::FillMethod::Horizontal;
    bar.setFillAmount(0);
    m_bar = &bar;
    m_count = &text(scene, panel,
                    {.name = "Count",
                     .rect = at(100, 700, 700, 90),
                     .fontSize = 36,
                     .alignment = platform::TextAnchor::MiddleLeft});
    auto& skip = button(scene, panel,
                        {.name = "Skip",
                         .rect = at(900, 690, 300, 110),
                         .label = "Skip",
                         .sprite = "buttonBlue",
                         .labelColor = palette::white,
                         .fontSize = 44});
    skip.onClick.addListener([skipped = std::move(skipped)] {
        if (skipped)
            skipped();
    });
    // Skip and close both start hidden; setVideoProgress reveals them, and never both at once.
    skip.gameObject().setActive(false);
    m_skip = &skip.gameObject();
    auto& close = closeButton(scene, panel, std::move(closed));
    close.gameObject().setActive(false);
    m_close = &close.gameObject();
    m_video = panel.parent();
}

void AdvertOverlays::setVideoProgress(double played, bool canSkip, bool ended) {
    // Progress that arrives before a video is opened or after it is closed is ignored.
    if (!m_video.get())
        return;
    // A duration of zero or less counts as one second, which keeps the division below valid.
    double duration = m_shown.durationSeconds > 0 ? m_shown.durationSeconds : 1;
    if (auto* bar = m_bar.get())
        bar->setFillAmount(static_cast<float>(played / duration));
    if (auto* count = m_count.get()) {
        // Rounds up, so the last second reads 1 until it is over: 15 s long with 4.2 s played
        // leaves 10.8, shown as 11.
        int left = static_cast<int>(std::ceil(duration - played));
        // A negative skip time marks a rewarded video, which changes the wording of the countdown
        // and of the end text.
        bool rewarded = m_shown.skippableAfterSeconds < 0;
        count->text = ended ? std::string(rewarded ? "Reward earned!" : "Thanks for watching")
                            : (rewarded ? "Reward in " : "Ends in ") + std::to_string(left) + "s";
    }
    // The advert moves while it plays: the picture swings gently.
    if (auto* picture = m_picture.get()) {
        // One swing takes 2π / 3, about 2.1 s of played time, turning the picture by up to 4
        // either way and scaling it between 0.96 and 1.04. At the end it rests upright at normal
        // size.
        float swing = static_cast<float>(std::sin(played * 3.0));
        picture->rect.rotation = ended ? 0 : 4 * swing;
        picture->rect.scale = platform::Vec2{1, 1} * (ended ? 1.0f : 1.0f + 0.04f * swing);
    }
    if (auto* skip = m_skip.get())
        skip->setActive(canSkip && !ended);
    if (auto* close = m_close.get())
        close->setActive(ended);
}

// At most one of the two exists, and destroying an empty handle does nothing, so this can be
// called at any time.
void AdvertOverlays::closeFullScreen() {
    destroy(m_interstitial);
    destroy(m_video);
}

} // namespace zarvello::ui
