/*
 * Checks the ui widgets on two levels. The plain tests put a component on a bare GameObject and
 * call it directly or through reflection, with no engine or frames. The tests on the fixture build
 * a small scene, queue pointer and key input on the engine, and run a frame before they look at
 * the result, since queued input is handled by the tick. Their builders hand widget pointers out
 * through captured locals, so those are usable only after the build call returns. The last test
 * works on raw sprite pixels alone.
 */
#include "UiFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"
#include "platform/ui/UiReflect.h"

using namespace platform;
using test::box;

namespace {

// Resolves the name to a place, a type plus an address, and lets the type turn the memory into a
// Value. An unknown field fails the test but returns an empty Value, so the null type is never
// dereferenced.
Value read(Component& c, const char* field) {
    Place p = c.reflection().resolve(c.reflection().fromComponent(&c), field);
    EXPECT_TRUE(p) << field;
    return p ? p.type->get(p.address) : Value();
}

// Returns an empty string on success and the reason otherwise. It records no failure itself, so a
// test can expect a write to be refused.
std::string write(Component& c, const char* field, Value v) {
    Place p = c.reflection().resolve(c.reflection().fromComponent(&c), field);
    if (!p)
        return "no field";
    auto written = p.type->set(p.address, v);
    return written.ok() ? std::string() : written.message();
}

TEST(Slider, ClampsRoundsAndNotifiesOnlyOnChange) {
    // The expected number is what remains after clamping and rounding: 3.6 in whole numbers
    // becomes 4, 11.2 stops at the maximum 10, and NaN ends at the minimum 0.
    struct Case {
        float min, max;
        bool whole;
        float set;
        float expected;
    } cases[] = {
        {0, 1, false, 0.25f, 0.25f},      {0, 1, false, 3, 1},      {0, 1, false, -2, 0},
        {0, 10, true, 3.6f, 4},           {0, 10, true, 11.2f, 10}, {5, 20, false, 0, 5},
        {0, 10, false, std::nanf(""), 0},
    };
    for (auto& c : cases) {
        GameObject o;
        Slider& s = o.addComponent<Slider>();
        // The maximum goes first, so in the 5 to 20 case the minimum 5 is set when the top is
        // already 20.
        s.setMaxValue(c.max);
        s.setMinValue(c.min);
        s.setWholeNumbers(c.whole);
        std::vector<float> seen;
        s.onValueChanged.addListener([&](float v) { seen.push_back(v); });
        // Taken after the range is set, because that may already have moved the value. If it
        // equals the expected result, as when -2 clamps to a value that was 0 before, no
        // notification is due.
        float before = s.value();
        s.setValue(c.set);
        EXPECT_FLOAT_EQ(s.value(), c.expected) << c.set;
        EXPECT_EQ(seen.size(), c.expected == before ? 0u : 1u) << c.set;
        s.setValue(c.set);
        EXPECT_LE(seen.size(), 1u) << "setting the same value again does not notify";
    }
}

TEST(Slider, NarrowingTheRangeReclampsAndReflectionWritesClamp) {
    GameObject o;
    Slider& s = o.addComponent<Slider>();
    s.setMaxValue(10);
    s.setValue(8);
    s.setMaxValue(5);
    EXPECT_FLOAT_EQ(s.value(), 5);
    EXPECT_FLOAT_EQ(s.normalizedValue(), 1);
    // An out-of-range write is accepted, not refused: 99 goes through the clamp and lands on 5.
    // Only a value of the wrong kind, such as the text below, gives an error.
    EXPECT_EQ(write(s, "value", Value(99)), "");
    EXPECT_FLOAT_EQ(s.value(), 5);
    EXPECT_EQ(read(s, "maxValue"), Value(5.0));
    EXPECT_NE(write(s, "value", Value("high")), "");
}

TEST(Reflection, WidgetsExposeTheirFieldsByName) {
    SpriteLibrary library;
    // The library is a local that sprites() refers to from here on, so it must be unset before the
    // test returns. Sprite fields are written and read by the name looked up in it.
    setSprites(&library);
    library.add(Sprite::make("onToggle", 64, 64));
    GameObject o;
    Image& image = o.addComponent<Image>();
    EXPECT_TRUE(read(image, "sprite").isNull());
    EXPECT_EQ(write(image, "sprite", Value("onToggle")), "");
    EXPECT_EQ(read(image, "sprite"), Value("onToggle"));
    EXPECT_NE(write(image, "sprite", Value("missing")), "");
    EXPECT_EQ(image.sprite->name, "onToggle") << "a failed write keeps the sprite";
    EXPECT_EQ(write(image, "fillAmount", Value(1.7)), "");
    EXPECT_FLOAT_EQ(image.fillAmount(), 1);
    EXPECT_EQ(write(image, "enabled", Value(false)), "");
    EXPECT_FALSE(image.enabled());
    Text& text = o.addComponent<Text>();
    EXPECT_EQ(write(text, "text", Value("Guest_12")), "");
    EXPECT_EQ(text.text, "Guest_12");
    EXPECT_EQ(o.getComponentByName("Text"), &text);
    setSprites(nullptr);
    EXPECT_EQ(sprites().get("onToggle"), nullptr) << "the default library is separate";
}

class Widgets : public test::UiFixture {};

TEST_F(Widgets, InputFieldTakesTypedTextWhileFocused) {
    InputField* field = nullptr;
    Text* shown = nullptr;
    Image* placeholder = nullptr;
    build([&](Scene& s) {
        auto& f = box(s.root(), "Name", 100, 100, 400, 80);
        field = &f.addComponent<InputField>();
        shown = &box(f, "Text", 0, 0, 400, 80, false).addComponent<Text>();
        placeholder = box(f, "Placeholder", 0, 0, 400, 80).getComponent<Image>();
        // The placeholder covers the whole field, so its image must not catch the pointer hits
        // meant for the field.
        placeholder->raycastTarget = false;
        field->textComponent = shown;
        field->placeholder = placeholder;
        field->characterLimit = 6;
        box(s.root(), "Elsewhere", 600, 100, 100, 100);
    });
    std::vector<std::string> changes, ends;
    field->onValueChanged.addListener([&](std::string t) { changes.push_back(t); });
    field->onEndEdit.addListener([&](std::string t) { ends.push_back(t); });

    engine.input().queueText("ignored"); // not focused yet
    frame();
    EXPECT_EQ(field->text(), "");

    // Seven characters but eight bytes in UTF-8, as ë takes two. The limit of 6 drops the last
    // "a"; counting bytes would have left only "Zoë A".
    typeInto(engine, field->gameObject(), "Zoë Ada");
    frame();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->text(), "Zoë Ad") << "six characters, not six bytes";
    EXPECT_EQ(shown->text, "Zoë Ad");
    EXPECT_FALSE(placeholder->enabled());

    engine.input().pressKey("backspace");
    frame();
    EXPECT_EQ(field->text(), "Zoë A");
    EXPECT_TRUE(ends.empty());

    // Clicking elsewhere ends the edit once with the current text, and the "x" queued after it
    // must not reach the field.
    click(engine, at("/Elsewhere"));
    engine.input().queueText("x");
    frame();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, std::vector<std::string>{"Zoë A"});
    EXPECT_EQ(field->text(), "Zoë A");
    // The typed text arrives as one change, not one per character, and the backspace is the
    // second.
    EXPECT_EQ(changes, (std::vector<std::string>{"Zoë Ad", "Zoë A"}));

    // Setting the text from code brings the placeholder back at once, without a frame.
    field->setText("");
    EXPECT_TRUE(placeholder->enabled());
    typeInto(engine, field->gameObject(), "Bo");
    engine.input().pressKey("return");
    frame();
    EXPECT_EQ(ends.back(), "Bo");
    EXPECT_FALSE(field->isFocused());
}

TEST_F(Widgets, TogglesInAGroupAreExclusive) {
    std::vector<Toggle*> toggles;
    build([&](Scene& s) {
        auto& g = box(s.root(), "Group", 0, 0, 600, 100, false);
        auto& group = g.addComponent<ToggleGroup>();
        for (int i = 0; i < 3; ++i) {
            // Boxes start at x = 0, 200 and 400 and are 100 wide, so a click hits just one toggle.
            auto& t = box(g, std::to_string(i).c_str(), i * 200.0f, 0, 100, 100);
            auto& toggle = t.addComponent<Toggle>();
            toggle.setGroup(&group);
            toggles.push_back(&toggle);
        }
        toggles[0]->setIsOn(true);
    });
    click(engine, toggles[2]->gameObject());
    frame();
    EXPECT_EQ((std::vector<bool>{toggles[0]->isOn(), toggles[1]->isOn(), toggles[2]->isOn()}),
              (std::vector<bool>{false, false, true}));
    click(engine, toggles[2]->gameObject());
    frame();
    EXPECT_TRUE(toggles[2]->isOn()) << "the last toggle on stays on unless the group allows switching off";
    // The group is shared, so setting this through the first toggle also lets the third one switch
    // off.
    toggles[0]->group()->allowSwitchOff = true;
    click(engine, toggles[2]->gameObject());
    frame();
    EXPECT_EQ(toggles[0]->group()->activeToggle(), nullptr);
}

TEST_F(Widgets, ToggleShowsItsGraphicWhileOn) {
    Toggle* toggle = nullptr;
    Image* check = nullptr;
    build([&](Scene& s) {
        auto& t = box(s.root(), "Music", 0, 0, 100, 100);
        toggle = &t.addComponent<Toggle>();
        check = box(t, "Check", 0, 0, 100, 100).getComponent<Image>();
        toggle->graphic = check;
    });
    EXPECT_FALSE(check->enabled());
    click(engine, toggle->gameObject());
    frame();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(check->enabled());
}

TEST_F(Widgets, SliderFollowsThePointerAndPlacesItsFill) {
    Slider* slider = nullptr;
    GameObject* fill = nullptr;
    build([&](Scene& s) {
        auto& o = box(s.root(), "Slider", 100, 100, 400, 40);
        slider = &o.addComponent<Slider>();
        slider->setMaxValue(10);
        slider->setWholeNumbers(true);
        fill = &o.addChild("Fill");
        fill->addComponent<Image>();
        slider->fillRect = fill;
    });
    // x = 200 is (200 - 100) / 400 = 0.25 along the slider, so 2.5 of 10, which rounds up to 3.
    engine.input().queuePointer({PointerEvent::Kind::Down, {200, 120}, 0});
    engine.input().queuePointer({PointerEvent::Kind::Up, {200, 120}, 0});
    frame();
    EXPECT_FLOAT_EQ(slider->value(), 3); // 25 % of 10, rounded
    // The fill is read after another frame so that layout has seen the new value: 3 / 10 of 400
    // gives the width 120.
    frame();
    EXPECT_EQ(fill->cachedRect(), (Rect{100, 100, 120, 40}));
    slider->interactable = false;
    // With the slider enabled, ending at x = 480 would give 0.95 of the range, so an unchanged 3
    // shows the drag was ignored.
    drag(engine, Vec2{200, 120}, Vec2{480, 120});
    frame();
    EXPECT_FLOAT_EQ(slider->value(), 3);
}

} // namespace

// A photo cut round: opaque in the middle, transparent in the corners and just outside the rim,
// the same size and name; a sprite without pixels is left alone.
TEST(RoundCut, KeepsTheDiscAndClearsTheCorners) {
    const int side = 64;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(side * side * 4, 255);
    auto photo = platform::Sprite::make("photo", side, side, pixels);
    auto round = platform::roundCut(photo);
    ASSERT_NE(round, photo);
    EXPECT_EQ(round->width, side);
    EXPECT_EQ(round->name, "photo");
    auto alpha = [&](int x, int y) {
        // Four bytes per pixel in row order with alpha last: (1, 32) reads byte (32 * 64 + 1) * 4
        // + 3 = 8199.
        return (*round->pixels)[(static_cast<std::size_t>(y) * side + x) * 4 + 3];
    };
    struct Point {
        int x, y;
        bool opaque;
    };
    // With a radius of about 32, (1, 32) lies some 31 from the centre and stays, while (5, 5) lies
    // about 38 away and is cleared. The threshold of 200 leaves room for a soft rim.
    const Point points[] = {{32, 32, true},  {1, 32, true}, {32, 62, true}, {0, 0, false},
                            {63, 63, false}, {5, 5, false}, {63, 0, false}};
    for (const Point& p : points)
        EXPECT_EQ(alpha(p.x, p.y) > 200, p.opaque) << p.x << "," << p.y;
    EXPECT_EQ((*round->pixels)[0], 255) << "colour is kept; only alpha changes";
    auto art = platform::Sprite::make("art", 10, 10, nullptr, "svg:x");
    EXPECT_EQ(platform::roundCut(art), art);
}
