/*
 * Builds a row with one button per country code and keeps its outlines, the player's saved flag
 * and the shown country name in step. PlayerInfo::flagName decides which flag counts as chosen; a
 * click writes and saves it, then has the profile boxes redrawn. The finder keeps its own mark on
 * top of that, so jumping to a flag doesn't choose it. It rereads the row's children at every
 * jump, and a scroll that comes before the layout stays pending and is retried each frame.
 */
#include "social/FlagPicker.h"

#include <algorithm>
#include <cctype>

#include "core/PlayerInfo.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "social/CountriesFlags.h"
#include "social/CountryNames.h"
#include "social/Profile.h"

namespace zarvello {

// Every outline in the scene is blackened first, because the previously chosen button isn't
// remembered anywhere. This wipes a gold outline too, but the finder keeps its mark, so the next
// letter jump still continues from there.
void FlagButton::activateFlag() {
    if (platform::Scene* scene = engine().scenes().active())
        for (FlagButton* button : scene->root().getComponentsInChildren<FlagButton>())
            button->setChosen(false);
    PlayerInfo::flagName = flagName;
    PlayerInfo::SaveValues();
    setChosen(true);
    // Must follow the assignment above, as the boxes read PlayerInfo::flagName when they redraw.
    Profile::updateAllProfiles(engine());
}

void FlagButton::setChosen(bool chosen) {
    if (flagOutline)
        flagOutline->color = chosen ? platform::colors::white : platform::colors::black;
}

// Unmarking compares with the current flagName, so a chosen flag turns white again and any other
// black.
void FlagButton::setMarked(bool marked) {
    if (marked && flagOutline)
        flagOutline->color = platform::Color::rgb(0xFFC933); // the palette's gold
    else
        setChosen(flagName == PlayerInfo::flagName);
}

const platform::ClassInfo& FlagButton::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<FlagButton>("FlagButton")
                                                .field("flagSprite", &FlagButton::flagSprite)
                                                .field("flagOutline", &FlagButton::flagOutline)
                                                .field("flagName", &FlagButton::flagName)
                                                .op("activateFlag", &FlagButton::activateFlag)
                                                .build();
    return info;
}

void Example::onStart() {
    ZV_FAIL_IF(!buttonParent || !buttonPrefab, , "Example needs buttonParent and buttonPrefab");
    // Replaces the header's default count, so the loop stays within countryCodes. Ten flags would
    // give a row 10 * 130 + 60 = 1360 wide.
    buttonsCount = CountriesFlags::countryCount;
    buttonParent->rect.sizeDelta = {static_cast<float>(buttonsCount) * flagPitch + rowMargin, 0};
    for (int i = 0; i < buttonsCount; ++i) {
        FlagButton& button = buttonPrefab(*buttonParent);
        button.gameObject().setName(std::to_string(i));
        button.flagName = std::string(CountriesFlags::countryCodes[static_cast<std::size_t>(i)]);
        if (button.flagSprite)
            button.flagSprite->sprite = CountriesFlags::flagSprite(button.flagName);
        button.setChosen(button.flagName == PlayerInfo::flagName);
    }
}

namespace {

// A code without a country name gives '\0', which matches no letter from A to Z.
char initialOf(std::string_view code) {
    std::string_view name = countryName(code);
    return name.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(name.front())));
}

// The flag button at a point of the screen (the object hit there or one of its parents).
FlagButton* flagAt(platform::Engine& engine, platform::Vec2 point) {
    // The hit object may be a child of the button, hence the climb through its parents.
    for (platform::GameObject* o = platform::hitTest(engine, point); o; o = o->parent())
        if (auto* button = o->getComponent<FlagButton>())
            return button;
    return nullptr;
}

} // namespace

// Gives the marked flag its normal outline back and drops a pending scroll, so the next jump
// starts at the beginning of the row.
void FlagFinder::onDisable() {
    mark(nullptr);
    m_centring = nullptr;
}

void FlagFinder::lateUpdate() {
    for (char c = 'a'; c <= 'z'; ++c)
        if (engine().input().keyDown(std::string(1, c)))
            jumpTo(std::string(1, c));
    if (FlagButton* pending = m_centring.get())
        scrollTo(*pending);
    // Checked only here, so that letter keys and pending scrolls work without a name text.
    if (!nameText)
        return;
    std::string_view name;
    if (FlagButton* pointed = flagAt(engine(), engine().input().pointerPosition()))
        name = countryName(pointed->flagName);
    else if (FlagButton* marked = m_marked.get())
        name = countryName(marked->flagName);
    else
        name = countryName(PlayerInfo::flagName);
    std::string shown = name.empty() ? std::string(prompt) : std::string(name);
    if (nameText->text != shown)
        nameText->text = shown;
}

bool FlagFinder::jumpTo(const std::string& letter) {
    if (letter.size() != 1)
        return false;
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    std::vector<FlagButton*> row = buttons();
    auto from = std::find(row.begin(), row.end(), m_marked.get());
    // The search starts just after the marked flag and reaches that flag last. With five buttons
    // and index 3 marked, the order is 4, 0, 1, 2, 3, so a letter with a single country finds it
    // again.
    std::size_t start = from == row.end() ? 0 : static_cast<std::size_t>(from - row.begin()) + 1;
    for (std::size_t k = 0; k < row.size(); ++k) {
        FlagButton* button = row[(start + k) % row.size()];
        if (initialOf(button->flagName) != wanted)
            continue;
        mark(button);
        // Set before scrollTo, which clears it on success; the other way round, a finished scroll
        // would be repeated next frame.
        m_centring = button;
        scrollTo(*button);
        return true;
    }
    return false;
}

// Looping over letters outside and codes inside gives alphabetical order, and the break keeps each
// letter single.
std::vector<std::string> FlagFinder::initials() {
    std::vector<std::string> out;
    for (char c = 'A'; c <= 'Z'; ++c)
        for (std::string_view code : CountriesFlags::countryCodes)
            if (initialOf(code) == c) {
                out.emplace_back(1, c);
                break;
            }
    return out;
}

// Only direct children of the content count, in child order, which is the order jumpTo steps
// through.
std::vector<FlagButton*> FlagFinder::buttons() const {
    if (!scroll || !scroll->content)
        return {};
    std::vector<FlagButton*> row;
    for (auto& child : scroll->content->children())
        if (auto* button = child->getComponent<FlagButton>())
            row.push_back(button);
    return row;
}

void FlagFinder::scrollTo(const FlagButton& button) {
    if (!scroll || !scroll->content)
        return;
    const platform::GameObject& view = scroll->viewport ? *scroll->viewport : scroll->gameObject();
    platform::Rect v = view.cachedRect(), row = scroll->content->cachedRect(),
                   flag = button.gameObject().cachedRect();
    // Also keeps the divisor below above zero.
    if (flag.w <= 0 || row.w <= v.w)
        return; // not laid out yet: tried again next frame
    // With a view 800 wide, a row of 1860 and a flag centred at 1000, the position is (1000 - 400)
    // / 1060, about 0.57.
    float centre = flag.x + flag.w / 2 - row.x;
    scroll->setHorizontalNormalizedPosition((centre - v.w / 2) / (row.w - v.w));
    m_centring = nullptr;
}

void FlagFinder::mark(FlagButton* button) {
    // The old mark goes first, so marking the same button again leaves it gold.
    if (FlagButton* old = m_marked.get())
        old->setMarked(false);
    m_marked = button;
    if (button)
        button->setMarked(true);
}

const platform::ClassInfo& FlagFinder::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<FlagFinder>("FlagFinder")
                                                .field("nameText", &FlagFinder::nameText)
                                                .op("jumpTo", &FlagFinder::jumpTo)
                                                .build();
    return info;
}

// Does nothing unless a FlagFinder sits above the letter in the hierarchy.
void FlagLetter::jump() {
    if (auto* finder = gameObject().getComponentInParent<FlagFinder>())
        finder->jumpTo(letter);
}

const platform::ClassInfo& FlagLetter::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<FlagLetter>("FlagLetter")
                                                .field("letter", &FlagLetter::letter)
                                                .op("jump", &FlagLetter::jump)
                                                .build();
    return info;
}

const platform::ClassInfo& Example::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<Example>("Example")
                                                .field("buttonParent", &Example::buttonParent)
                                                .field("buttonsCount", &Example::buttonsCount)
                                                .build();
    return info;
}

} // namespace zarvello
