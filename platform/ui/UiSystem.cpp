#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Object.h"
#include "platform/engine/Scene.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutController.h"
#include "platform/ui/RectMask.h"

// Contents: system registry · event delivery helpers · pointer gestures · typing · layout ·
// hit testing · gesture helpers

namespace platform {

namespace {

constexpr Rect canvasRect{0, 0, 1920, 1080};

std::vector<UiSystem*>& systems() {
    static std::vector<UiSystem*> list;
    return list;
}

// ---- event delivery -----------------------------------------------------------------------------

template <class H> H* handlerOn(Component* c) {
    return c->isActiveAndEnabled() ? dynamic_cast<H*>(c) : nullptr;
}

// The first object from start upwards with an active, enabled component implementing H.
template <class H> GameObject* handlerObject(GameObject* start) {
    for (GameObject* o = start; o; o = o->parent())
        for (auto& c : o->components())
            if (handlerOn<H>(c.get()))
                return o;
    return nullptr;
}

// Calls f on every component of object implementing H. The list is copied first: a handler may
// add components or move objects.
template <class H, class F> void execute(GameObject* object, F&& f) {
    if (!object)
        return;
    std::vector<Ref<Component>> targets;
    for (auto& c : object->components())
        if (handlerOn<H>(c.get()))
            targets.emplace_back(c.get());
    for (auto& ref : targets)
        if (Component* c = ref.get())
            if (H* h = handlerOn<H>(c))
                f(*h);
}

GameObject* dragHandlerObject(GameObject* start) {
    for (GameObject* o = start; o; o = o->parent())
        for (auto& c : o->components())
            if (handlerOn<IBeginDragHandler>(c.get()) || handlerOn<IDragHandler>(c.get()))
                return o;
    return nullptr;
}

// ---- hit testing --------------------------------------------------------------------------------

GameObject* hitIn(GameObject& object, Vec2 point) {
    if (!object.activeInHierarchy())
        return nullptr;
    bool catches = false;
    for (auto& c : object.components()) {
        Component* comp = c.get();
        if (auto* group = dynamic_cast<CanvasGroup*>(comp)) {
            if (group->enabled() && !group->blocksRaycasts)
                return nullptr;
        } else if (auto* mask = dynamic_cast<RectMask*>(comp)) {
            if (mask->enabled() && !object.cachedRect().contains(point))
                return nullptr; // nothing clipped away can be hit
        } else if (auto* graphic = dynamic_cast<Graphic*>(comp)) {
            catches = catches || (graphic->enabled() && graphic->raycastTarget);
        }
    }
    auto& children = object.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (GameObject* hit = hitIn(**it, point))
            return hit;
    return catches && object.cachedRect().contains(point) ? &object : nullptr;
}

} // namespace

// ---- system registry ----------------------------------------------------------------------------

UiSystem::UiSystem(Engine& engine) : m_engine(engine) {
    engine.addSystem(this);
    systems().push_back(this);
}

UiSystem::~UiSystem() {
    std::erase(systems(), this);
    m_engine.removeSystem(this);
}

UiSystem* UiSystem::of(Engine& engine) {
    for (UiSystem* s : systems())
        if (&s->m_engine == &engine)
            return s;
    return nullptr;
}

GameObject* UiSystem::dragged() const {
    for (auto& [id, p] : m_pointers)
        if (p.dragging)
            if (GameObject* o = p.drag.get())
                return o;
    return nullptr;
}

// ---- pointer gestures ---------------------------------------------------------------------------

void UiSystem::refreshData(Pointer& p, Vec2 position, GameObject* hit) {
    p.data.delta = position - p.data.position;
    p.data.position = position;
    p.data.pointerEnter = hit;
    p.data.pointerPress = p.press.get() ? p.press.get() : p.click.get();
    p.data.pointerDrag = p.dragging ? p.drag.get() : nullptr;
    p.data.dragging = p.dragging;
}

void UiSystem::dispatchInput(Engine& engine) {
    // Hit testing reads the rects of the last layout pass. A scene switched in at the end of the
    // last frame (or objects moved since) has none yet, so lay out first when a pointer acts.
    if (!engine.input().pointerEvents().empty())
        layout(engine);
    for (const PointerEvent& e : engine.input().pointerEvents()) {
        Pointer& p = m_pointers[e.pointerId];
        p.data.pointerId = e.pointerId;
        switch (e.kind) {
        case PointerEvent::Kind::Down:
            if (p.down) // a release that never came: finish that gesture first
                pointerUp(p, p.data.position);
            pointerDown(p, e.position);
            break;
        case PointerEvent::Kind::Move:
            pointerMove(p, e.position);
            break;
        case PointerEvent::Kind::Up:
            if (p.down)
                pointerUp(p, e.position);
            break;
        }
    }
    typing(engine);
}

void UiSystem::pointerDown(Pointer& p, Vec2 position) {
    p = Pointer{};
    p.data.position = position;
    p.data.pressPosition = position;
    GameObject* hit = hitTest(m_engine, position);
    // Pressing anywhere but the focused field ends its edit.
    if (InputField* field = focused())
        if (!hit || !hit->isDescendantOf(&field->gameObject()))
            focus(nullptr);
    p.down = true;
    p.eligibleForClick = true;
    p.press = handlerObject<IPointerDownHandler>(hit);
    p.click = handlerObject<IPointerClickHandler>(hit);
    p.drag = dragHandlerObject(hit);
    refreshData(p, position, hit);
    execute<IPointerDownHandler>(p.press.get(), [&](IPointerDownHandler& h) { h.onPointerDown(p.data); });
}

void UiSystem::pointerMove(Pointer& p, Vec2 position) {
    refreshData(p, position, hitTest(m_engine, position));
    if (!p.down)
        return;
    if (!p.dragging && p.drag.get()) {
        Vec2 travel = position - p.data.pressPosition;
        if (std::hypot(travel.x, travel.y) >= dragThreshold) {
            p.dragging = true;
            p.data.dragging = true;
            p.data.pointerDrag = p.drag.get();
            execute<IBeginDragHandler>(p.drag.get(), [&](IBeginDragHandler& h) { h.onBeginDrag(p.data); });
            // A drag taken by another object (a scroll view behind a button) cancels the press.
            if (p.press.get() && p.press.get() != p.drag.get()) {
                execute<IPointerUpHandler>(p.press.get(),
                                           [&](IPointerUpHandler& h) { h.onPointerUp(p.data); });
                p.press = nullptr;
                p.eligibleForClick = false;
            }
        }
    }
    if (p.dragging)
        execute<IDragHandler>(p.drag.get(), [&](IDragHandler& h) { h.onDrag(p.data); });
}

void UiSystem::pointerUp(Pointer& p, Vec2 position) {
    if (position.x != p.data.position.x || position.y != p.data.position.y)
        pointerMove(p, position);
    // Hit again even at the same place: a drag handler has usually just stopped catching hits.
    refreshData(p, position, hitTest(m_engine, position));
    execute<IPointerUpHandler>(p.press.get(), [&](IPointerUpHandler& h) { h.onPointerUp(p.data); });
    GameObject* over = p.data.pointerEnter;
    if (p.eligibleForClick && p.click.get() && handlerObject<IPointerClickHandler>(over) == p.click.get())
        execute<IPointerClickHandler>(p.click.get(),
                                      [&](IPointerClickHandler& h) { h.onPointerClick(p.data); });
    if (p.dragging) {
        // The dragged object normally catches no hits by now, so `over` is what lies beneath it.
        execute<IDropHandler>(handlerObject<IDropHandler>(over), [&](IDropHandler& h) { h.onDrop(p.data); });
        execute<IEndDragHandler>(p.drag.get(), [&](IEndDragHandler& h) { h.onEndDrag(p.data); });
    }
    p = Pointer{};
}

// ---- typing -------------------------------------------------------------------------------------

InputField* UiSystem::focused() const {
    return static_cast<InputField*>(m_focused.get());
}

void UiSystem::focus(InputField* field) {
    InputField* current = focused();
    if (current == field)
        return;
    m_focused = field;
    if (current)
        current->deactivate();
    if (field)
        field->activate();
    if (field && !field->isFocused())
        m_focused = nullptr;
}

void UiSystem::typing(Engine& engine) {
    InputField* field = focused();
    if (!field)
        return;
    if (!field->isActiveAndEnabled() || !field->isFocused()) {
        m_focused = nullptr;
        return;
    }
    const Input& input = engine.input();
    field->appendTyped(input.typedText());
    if (input.keyDown("backspace"))
        field->backspace();
    if (input.keyDown("return") || input.keyDown("enter"))
        focus(nullptr);
}

// ---- layout -------------------------------------------------------------------------------------

void UiSystem::layout(Engine& engine) {
    m_fit.clear();
    m_place.clear();
    for (ILayoutController* controller : LayoutRegistry::all()) {
        Component& c = controller->layoutComponent();
        GameObject& o = c.gameObject();
        if (!c.isActiveAndEnabled() || !o.scene() || &o.scene()->engine() != &engine)
            continue;
        int depth = 0;
        for (const GameObject* at = o.parent(); at; at = at->parent())
            ++depth;
        (controller->layoutPhase() == ILayoutController::Phase::Fit ? m_fit : m_place)
            .push_back({depth, controller});
    }
    // Fitters deepest first (a parent's content size may depend on its children's), everything
    // else parents first (a group sizes the children whose own groups then run).
    std::stable_sort(m_fit.begin(), m_fit.end(),
                     [](const Entry& a, const Entry& b) { return a.depth > b.depth; });
    std::stable_sort(m_place.begin(), m_place.end(),
                     [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (auto* list : {&m_fit, &m_place})
        for (const Entry& e : *list)
            e.controller->applyLayout(e.controller->layoutComponent().gameObject().worldRect());

    static const float identity[4] = {1, 1, 0, 0};
    if (Scene* active = engine.scenes().active())
        computeRects(active->root(), canvasRect, identity);
    computeRects(engine.scenes().persistent().root(), canvasRect, identity);
}

// The same arithmetic as RectTransform::resolve, kept inline here: this pass runs over every
// object each frame and the call (returning through memory) showed in profiles.
inline Rect resolveInline(const RectTransform& t, const Rect& p) {
    float ax0 = p.x + t.anchorMin.x * p.w, ay0 = p.y + t.anchorMin.y * p.h;
    float ax1 = p.x + t.anchorMax.x * p.w, ay1 = p.y + t.anchorMax.y * p.h;
    float w = (ax1 - ax0) + t.sizeDelta.x, h = (ay1 - ay0) + t.sizeDelta.y;
    float px = ax0 + (ax1 - ax0) * t.pivot.x + t.anchoredPosition.x;
    float py = ay0 + (ay1 - ay0) * t.pivot.y + t.anchoredPosition.y;
    return {px - t.pivot.x * w, py - t.pivot.y * h, w, h};
}

// transform: canvas = layout * (sx, sy) + (tx, ty), accumulated over the ancestors' scales.
void UiSystem::computeRects(GameObject& object, const Rect& parentLayout, const float parent[4]) {
    const RectTransform& t = object.rect;
    const Rect local = resolveInline(t, parentLayout);
    if (t.scale.x == 1 && t.scale.y == 1 && parent[0] == 1 && parent[1] == 1) {
        // The common case: no scale anywhere above, only a translation.
        object.setCachedRect({local.x + parent[2], local.y + parent[3], local.w, local.h});
        for (auto& child : object.children())
            if (child->activeInHierarchy())
                computeRects(*child, local, parent);
        return;
    }
    float m[4] = {parent[0], parent[1], parent[2], parent[3]};
    if (t.scale.x != 1 || t.scale.y != 1) {
        // Scale about the pivot: p' = pivot + (p - pivot) * scale, then the parent's transform.
        float px = local.x + t.pivot.x * local.w, py = local.y + t.pivot.y * local.h;
        m[2] = parent[0] * px * (1 - t.scale.x) + parent[2];
        m[3] = parent[1] * py * (1 - t.scale.y) + parent[3];
        m[0] = parent[0] * t.scale.x;
        m[1] = parent[1] * t.scale.y;
    }
    Rect canvas{local.x * m[0] + m[2], local.y * m[1] + m[3], local.w * m[0], local.h * m[1]};
    // A negative scale mirrors the rect; keep its size positive so contains() still works.
    if (canvas.w < 0) {
        canvas.x += canvas.w;
        canvas.w = -canvas.w;
    }
    if (canvas.h < 0) {
        canvas.y += canvas.h;
        canvas.h = -canvas.h;
    }
    object.setCachedRect(canvas);
    for (auto& child : object.children())
        if (child->activeInHierarchy())
            computeRects(*child, local, m);
}

// ---- hit testing and gesture helpers ------------------------------------------------------------

GameObject* hitTest(Engine& engine, Vec2 point) {
    if (GameObject* hit = hitIn(engine.scenes().persistent().root(), point))
        return hit;
    if (Scene* active = engine.scenes().active())
        return hitIn(active->root(), point);
    return nullptr;
}

Vec2 centreOf(const GameObject& object) {
    Rect r = object.cachedRect();
    if (r.w <= 0 && r.h <= 0 && r.x == 0 && r.y == 0)
        r = object.worldRect();
    return r.center();
}

void click(Engine& engine, const GameObject& object) {
    Vec2 at = centreOf(object);
    engine.input().queuePointer({PointerEvent::Kind::Down, at, 0});
    engine.input().queuePointer({PointerEvent::Kind::Up, at, 0});
}

void drag(Engine& engine, Vec2 from, Vec2 to, int steps) {
    steps = std::max(1, steps);
    engine.input().queuePointer({PointerEvent::Kind::Down, from, 0});
    for (int i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(steps);
        engine.input().queuePointer(
            {PointerEvent::Kind::Move, {lerp(from.x, to.x, t), lerp(from.y, to.y, t)}, 0});
    }
    engine.input().queuePointer({PointerEvent::Kind::Up, to, 0});
}

void drag(Engine& engine, const GameObject& from, const GameObject& to, int steps) {
    drag(engine, centreOf(from), centreOf(to), steps);
}

void typeInto(Engine& engine, const GameObject& field, const std::string& text) {
    click(engine, field);
    engine.input().queueText(text);
}

} // namespace platform
