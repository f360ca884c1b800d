/*
 * Holds a field's text as UTF-8 and edits it by whole code points. Typing, backspace and both
 * public setters end in set(), which applies the limit, stores the text, updates the display and
 * then notifies. Typing and backspace work only between activate() and deactivate(); the setters
 * work at any time.
 */
#include "platform/ui/InputField.h"

#include "platform/ui/Text.h"
#include "platform/ui/UiReflect.h"
#include "platform/ui/UiSystem.h"

namespace platform {

namespace {
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

std::size_t utf8Length(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += isContinuation(c) ? 0 : 1;
    return n;
}

std::string utf8Prefix(const std::string& text, std::size_t codePoints) {
    std::size_t seen = 0;
    // Cuts at the lead byte of the first code point too many: for "aéb" (61 C3 A9 62) and 2, it
    // stops at index 3 and keeps "aé".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!isContinuation(static_cast<unsigned char>(text[i])) && seen++ == codePoints)
            return text.substr(0, i);
    return text;
}

std::string withoutControlCharacters(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            clean += c;
    return clean;
}

void InputField::set(std::string text, bool notify) {
    // Set before the equality test, so typing into a full field reports a cut although the text
    // stays the same.
    m_wasCut = characterLimit > 0 && utf8Length(text) > static_cast<std::size_t>(characterLimit);
    if (m_wasCut)
        text = utf8Prefix(text, static_cast<std::size_t>(characterLimit));
    if (text == m_text)
        return;
    m_text = std::move(text);
    refresh();
    if (notify)
        onValueChanged.invoke(m_text);
}

void InputField::refresh() {
    if (textComponent)
        textComponent->text = m_text;
    if (placeholder)
        placeholder->setEnabled(m_text.empty());
}

void InputField::activate() {
    if (isInteractable())
        m_focused = true;
}

void InputField::deactivate() {
    if (!m_focused)
        return;
    // Cleared before the event, so a listener that calls deactivate() again returns at once and
    // onEndEdit is not repeated.
    m_focused = false;
    onEndEdit.invoke(m_text);
}

void InputField::appendTyped(const std::string& typed) {
    if (!m_focused || typed.empty())
        return;
    // Control characters (a pasted newline) never enter a one-line field.
    setText(m_text + withoutControlCharacters(typed));
}

void InputField::backspace() {
    if (!m_focused || m_text.empty())
        return;
    std::size_t n = utf8Length(m_text);
    setText(utf8Prefix(m_text, n - 1));
}

void InputField::onPointerClick(PointerEventData&) {
    if (!isInteractable())
        return;
    if (UiSystem* ui = UiSystem::of(engine()))
        ui->focus(this);
    else
        activate();
}

void InputField::onDisable() {
    Selectable::onDisable();
    // Disabling a focused field ends its edit, so onEndEdit still runs.
    deactivate();
}

const ClassInfo& InputField::reflection() const {
    static const ClassInfo info = [] {
        Reflect<InputField> r("InputField");
        selectableFields(r)
            .field("characterLimit", &InputField::characterLimit)
            .field("textComponent", &InputField::textComponent)
            .field("placeholder", &InputField::placeholder)
            .op("setText", &InputField::setText);
        return r.property("text", &InputField::text, &InputField::setText).enabledProperty().build();
    }();
    return info;
}

} // namespace platform
