#pragma once
// Keys and pointer input as the backends (SDL, the driver) hand them over. Key names are lower
// case: "escape" is the back key.

#include <set>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace platform {

struct PointerEvent {
    enum class Kind { Down, Move, Up } kind = Kind::Move;
    Vec2 position; // reference-canvas pixels
    int pointerId = 0;
};

class Input {
  public:
    // Backends: queue a key press for the next frame.
    void pressKey(const std::string& name) { m_queuedKeys.insert(name); }
    void queuePointer(PointerEvent event) { m_queuedPointer.push_back(event); }
    // Text typed for the focused input field (the driver's "type", SDL text input).
    void queueText(const std::string& text) { m_queuedText += text; }

    // Game code: was the key pressed this frame?
    bool keyDown(const std::string& name) const { return m_keysDown.count(name) > 0; }
    bool backKeyDown() const { return keyDown("escape"); }
    // Whatever lies over the game and answers a key itself (a full-screen advert) takes the press
    // before the frame's steps, so no screen under it sees the key. True when it was pressed.
    bool takeKey(const std::string& name) { return m_keysDown.erase(name) > 0; }
    const std::vector<PointerEvent>& pointerEvents() const { return m_pointer; }
    const std::string& typedText() const { return m_text; }
    Vec2 pointerPosition() const { return m_pointerPosition; }

    // Engine: moves what was queued into this frame's state.
    void beginFrame() {
        m_keysDown.swap(m_queuedKeys);
        m_queuedKeys.clear();
        m_pointer.swap(m_queuedPointer);
        m_queuedPointer.clear();
        m_text.swap(m_queuedText);
        m_queuedText.clear();
        for (auto& e : m_pointer)
            m_pointerPosition = e.position;
    }

  private:
    std::set<std::string> m_queuedKeys, m_keysDown;
    std::vector<PointerEvent> m_queuedPointer, m_pointer;
    std::string m_queuedText, m_text;
    Vec2 m_pointerPosition;
};

} // namespace platform
