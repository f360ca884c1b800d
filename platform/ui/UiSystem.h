#pragma once
// The ui part of the frame: the pointer event system (input step) and layout (layout step).
//
// Layout: the layout controllers (groups, fitters, scroll views, slider fills) run where something
// they read changed, then one top-down pass stores every active object's canvas rectangle with
// scale applied (GameObject::cachedRect), which hit testing and drawing use.
//
// Draw order, and so hit order: the active scene's root objects, then the persistent ones, each
// depth first in child order; later objects are drawn on top and are hit first. Hit testing skips
// inactive objects, graphics with raycastTarget false or disabled, whole subtrees under an
// enabled CanvasGroup with blocksRaycasts false, and points outside an enabled RectMask for its
// whole subtree. Objects without a Graphic are never hit themselves
// (a container catches nothing), but events bubble up to them from their children.
//
// Create one per engine (it adds itself) and destroy it before the engine.

#include <map>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Handle.h"
#include "platform/ui/PointerHandlers.h"

namespace platform {

class InputField;
class ILayoutController;

class UiSystem final : public EngineSystem {
  public:
    explicit UiSystem(Engine& engine);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The ui system added to this engine, if any.
    static UiSystem* of(Engine& engine);

    // Pointer travel (reference pixels) after which a press becomes a drag.
    float dragThreshold = 10;

    void dispatchInput(Engine& engine) override;
    void layout(Engine& engine) override;

    // The input field that receives typed text; focusing another ends the previous one's edit.
    InputField* focused() const;
    void focus(InputField* field);
    // The object being dragged by any pointer, if any.
    GameObject* dragged() const;

  private:
    struct Pointer {
        bool down = false;
        bool dragging = false;
        bool eligibleForClick = false;
        PointerEventData data;
        Ref<GameObject> press, click, drag;
    };
    void pointerDown(Pointer& p, Vec2 position);
    void pointerMove(Pointer& p, Vec2 position);
    void pointerUp(Pointer& p, Vec2 position);
    void refreshData(Pointer& p, Vec2 position, GameObject* hit);
    void typing(Engine& engine);
    void computeRects(GameObject& object, const Rect& parentLayout, const float parentTransform[4]);

    Engine& m_engine;
    std::map<int, Pointer> m_pointers;
    Ref<Component> m_focused; // an InputField
    struct Entry {
        int depth;
        ILayoutController* controller;
    };
    std::vector<Entry> m_fit, m_place;
};

// The topmost object that catches a hit at a canvas point (see UiSystem for the rules), or null.
// Uses the rectangles of the last layout step.
GameObject* hitTest(Engine& engine, Vec2 point);

// The centre of an object's rectangle as last laid out (computed now if it never was).
Vec2 centreOf(const GameObject& object);

// Gestures queued through Input, delivered by the event system in the next frame's input step.
// click: press and release at the object's centre.
void click(Engine& engine, const GameObject& object);
// drag: press at from, `steps` moves to `to`, release there.
void drag(Engine& engine, Vec2 from, Vec2 to, int steps = 8);
void drag(Engine& engine, const GameObject& from, const GameObject& to, int steps = 8);
// Clicks the field (which focuses it) and types text into it in the same frame.
void typeInto(Engine& engine, const GameObject& field, const std::string& text);

} // namespace platform
