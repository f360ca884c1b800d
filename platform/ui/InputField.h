#pragma once
// A one-line text entry. A click focuses it; while focused, typed text (Input::typedText) is
// appended, "backspace" removes the last character and "return" ends the edit. Focus moves away
// when the pointer goes down anywhere else; ending the edit invokes onEndEdit.

#include <string>
#include <string_view>

#include "platform/ui/Event.h"
#include "platform/ui/Selectable.h"

namespace platform {

class Text;
class Graphic;

class InputField final : public Selectable, public IPointerClickHandler, public EventOwner {
  public:
    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;
    Text* textComponent = nullptr;  // shows the text
    Graphic* placeholder = nullptr; // shown while the text is empty
    int characterLimit = 0;         // characters (not bytes); 0: no limit

    const std::string& text() const { return m_text; }
    // Cuts to characterLimit; invokes onValueChanged when the text changes.
    void setText(const std::string& text) { set(text, true); }
    void setTextWithoutNotify(const std::string& text) { set(text, false); }
    bool isFocused() const { return m_focused; }
    // Whether the last change of the text was longer than characterLimit and cut to it (so a field
    // can tell the player that what was typed did not all fit).
    bool lastChangeWasCut() const { return m_wasCut; }

    // The event system's side of focus and typing.
    void activate();
    void deactivate();
    void appendTyped(const std::string& typed);
    void backspace();

    void onPointerClick(PointerEventData& data) override;
    void onEnable() override { refresh(); }
    void onDisable() override;
    void forEachEvent(const std::function<void(std::string_view, const EventBase&)>& visit) const override {
        visit("onValueChanged", onValueChanged);
        visit("onEndEdit", onEndEdit);
    }
    const ClassInfo& reflection() const override;

  private:
    void set(std::string text, bool notify);
    void refresh();
    std::string m_text;
    bool m_focused = false;
    bool m_wasCut = false;
};

// UTF-8 helpers: code points in text, and text cut to at most n code points.
std::size_t utf8Length(const std::string& text);
std::string utf8Prefix(const std::string& text, std::size_t codePoints);
// The text without control characters (bytes below 0x20 and 0x7f): what a one-line field keeps of
// what is typed into it.
std::string withoutControlCharacters(std::string_view text);

} // namespace platform
