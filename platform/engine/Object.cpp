/*
 * Keeps a tree of objects, resolves their rectangles and drives the lifecycle of their components.
 * Attaching a component, activating an object and moving one into a live scene all end in
 * awaken(), which runs the creation step once and then the enable step. Deactivation and
 * destroyNow() go through disableComponent(), so enable and disable hooks alternate. Structural
 * changes bump one shared version number. destroy() only queues the object with the engine, while
 * destroyNow() fires the final hooks without freeing anything.
 */
#include "platform/engine/Object.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace platform {

namespace {
constexpr Rect canvasRect{0, 0, 1920, 1080};
// One plain counter for all objects in all scenes, without a lock, so tree changes have to stay on
// one thread.
std::uint64_t s_structureVersion = 1;
// Anything that changes which components run, or their order, bumps the version; the engine
// rebuilds its per-frame list only when it moved.
void bumpStructure() {
    ++s_structureVersion;
}
} // namespace

std::uint64_t GameObject::structureVersion() {
    return s_structureVersion;
}

// ---- RectTransform ----------------------------------------------------------------------------

Rect RectTransform::resolve(const Rect& p) const {
    // Example in a 1920×1080 parent at the origin: both anchors (0.5, 0.5), pivot (0.5, 0.5),
    // anchoredPosition (10, 0), sizeDelta (200, 100). The anchor region is the point (960, 540),
    // the pivot lands at (970, 540), and the result is {870, 490, 200, 100}.
    float ax0 = p.x + anchorMin.x * p.w, ay0 = p.y + anchorMin.y * p.h;
    float ax1 = p.x + anchorMax.x * p.w, ay1 = p.y + anchorMax.y * p.h;
    // With equal anchors the region has no width, so sizeDelta is the size itself; with anchors 0
    // and 1, a sizeDelta of -40 in a 1920 wide parent gives 1880.
    float w = (ax1 - ax0) + sizeDelta.x;
    float h = (ay1 - ay0) + sizeDelta.y;
    float px = lerp(ax0, ax1, pivot.x) + anchoredPosition.x;
    float py = lerp(ay0, ay1, pivot.y) + anchoredPosition.y;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

// Equal anchors make the size independent of the parent. With the default pivot (0, 0), x and y
// place the top-left corner relative to the anchor point.
RectTransform RectTransform::fixed(float x, float y, float w, float h, Vec2 anchor, Vec2 pivot) {
    RectTransform t;
    t.anchorMin = t.anchorMax = anchor;
    t.pivot = pivot;
    t.anchoredPosition = {x, y};
    t.sizeDelta = {w, h};
    return t;
}

// ---- GameObject -------------------------------------------------------------------------------

GameObject::GameObject(std::string name) : m_name(std::move(name)) {}

// Calls no lifecycle hook itself; onDisable and onDestroy come from destroyNow(), which has to run
// before the object is freed.
GameObject::~GameObject() {
    // Children first, then components, so a component's destructor still sees its object whole.
    m_children.clear();
    m_components.clear();
}

Engine* GameObject::engine() const {
    return m_scene ? &m_scene->engine() : Engine::current();
}

bool GameObject::isLive() const {
    return m_scene && m_scene->isLive();
}

// The back pointer and the list entry are set before any hook, so onCreate can already reach its
// object and find itself there. On an inactive or non-live object the hooks wait for
// propagateActive() or runCreation().
void GameObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.m_object = this;
    m_components.push_back(std::move(component));
    bumpStructure();
    if (isLive() && m_activeInHierarchy)
        awaken(c);
}

void GameObject::enableComponent(Component& c) {
    if (c.m_state.enabledCalled)
        return;
    // Set before the hook, so a hook that leads back here does not fire a second time.
    c.m_state.enabledCalled = true;
    c.onEnable();
}

void GameObject::disableComponent(Component& c) {
    if (!c.m_state.enabledCalled)
        return;
    c.m_state.enabledCalled = false;
    c.onDisable();
}

// The creation step once, then the enable step, for a component whose object is active and live.
void GameObject::awaken(Component& c) {
    if (!c.m_state.created) {
        // Marked first, because onCreate may toggle its own object and so re-enter awaken().
        c.m_state.created = true;
        bumpStructure();
        c.onCreate();
    }
    // Tested after onCreate, which may have switched off the component or its object.
    if (c.m_enabled && m_activeInHierarchy)
        enableComponent(c);
}

void GameObject::runCreation() {
    if (!m_activeInHierarchy || !isLive())
        return;
    // Indices, not iterators: a creation step may add components or children.
    for (std::size_t i = 0; i < m_components.size(); ++i)
        awaken(*m_components[i]);
    // A snapshot: a creation step may move its object elsewhere (the persistent scene) or add
    // children, which would shift indices under a plain loop.
    std::vector<Ref<GameObject>> children;
    children.reserve(m_children.size());
    for (auto& c : m_children)
        children.emplace_back(c.get());
    // The references guard against children that an earlier sibling's creation step destroyed or
    // moved away. A child added after the snapshot is not lost: its scene is live, so attach()
    // awakens its components.
    for (auto& ref : children)
        if (GameObject* c = ref.get(); c && c->m_parent == this)
            c->runCreation();
}

void GameObject::setActive(bool active) {
    if (m_activeSelf == active)
        return;
    m_activeSelf = active;
    // An object without a parent counts as having an active one.
    propagateActive(m_parent ? m_parent->m_activeInHierarchy : true);
    if (m_parent)
        m_parent->m_layoutDirty = true;
}

void GameObject::propagateActive(bool parentActive) {
    bool now = parentActive && m_activeSelf;
    // Stops where the effective state stays the same, since everything below depends only on it. A
    // child switched off by itself keeps its subtree untouched when its parent is switched off
    // too.
    if (now == m_activeInHierarchy)
        return;
    m_activeInHierarchy = now;
    bumpStructure();
    if (isLive()) {
        for (std::size_t i = 0; i < m_components.size(); ++i) {
            Component& c = *m_components[i];
            if (now) {
                awaken(c);
            } else {
                disableComponent(c);
                // Deactivating an object stops the routines of its components.
                c.m_routines.stopAll();
            }
        }
    }
    // Passes the member and not the local value, because a hook above may have toggled this object
    // again.
    for (std::size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->propagateActive(m_activeInHierarchy);
}

std::size_t GameObject::siblingIndex() const {
    if (!m_parent)
        return 0;
    auto& siblings = m_parent->m_children;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return i;
    return 0;
}

void GameObject::setSiblingIndex(std::size_t index) {
    if (!m_parent)
        return;
    auto& siblings = m_parent->m_children;
    std::size_t from = siblingIndex();
    auto self = std::move(siblings[from]);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(from));
    // The index counts positions after removal: in A B C D, moving A to 2 gives B C A D. Larger
    // values mean the end.
    index = std::min(index, siblings.size());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
    m_parent->m_layoutDirty = true;
    bumpStructure();
}

bool GameObject::isDescendantOf(const GameObject* ancestor) const {
    // Starts at the object itself, so it counts as its own descendant; setParent() relies on this
    // to refuse moving an object under itself.
    for (const GameObject* o = this; o; o = o->m_parent)
        if (o == ancestor)
            return true;
    return false;
}

// Hands ownership to the caller, who must keep the result or the child is freed. Its scene pointer
// stays as it was until adoptChild() updates it.
std::unique_ptr<GameObject> GameObject::detachChild(GameObject* child) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (it->get() == child) {
            auto owned = std::move(*it);
            m_children.erase(it);
            bumpStructure();
            owned->m_parent = nullptr;
            m_layoutDirty = true;
            return owned;
        }
    return nullptr;
}

// Only links the child in and passes on the scene; activity and creation hooks are left to the
// caller, as setParent() does.
void GameObject::adoptChild(std::unique_ptr<GameObject> child, std::size_t index) {
    child->m_parent = this;
    index = std::min(index, m_children.size());
    GameObject* raw = child.get();
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    bumpStructure();
    m_layoutDirty = true;
    raw->m_layoutDirty = true;
    if (raw->m_scene != m_scene)
        raw->attachToScene(m_scene);
}

void GameObject::attachToScene(Scene* scene) {
    m_scene = scene;
    for (auto& c : m_children)
        c->attachToScene(scene);
}

void GameObject::setParent(GameObject* newParent, std::size_t index) {
    if (!newParent || (newParent == m_parent && index == SIZE_MAX))
        return;
    if (newParent->isDescendantOf(this)) {
        debugLog("error: cannot move " + path() + " under its own descendant");
        return;
    }
    // Read before the move, because adoptChild() changes the scene that isLive() looks at.
    bool wasLive = isLive();
    // An object without a parent has no owner here to release it, so the call ends without moving
    // it.
    std::unique_ptr<GameObject> self = m_parent ? m_parent->detachChild(this) : nullptr;
    if (!self)
        return;
    newParent->adoptChild(std::move(self), index);
    propagateActive(newParent->m_activeInHierarchy);
    // Moving from a scene under construction into a live one (or the other way) starts the lifecycle.
    if (!wasLive && isLive())
        runCreation();
}

GameObject& GameObject::addChild(std::string name) {
    auto child = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *child;
    // adoptChild() does not compute activity, so a child of an inactive parent must start inactive
    // or its components would awaken at once.
    child->m_activeInHierarchy = m_activeInHierarchy;
    adoptChild(std::move(child), SIZE_MAX);
    return ref;
}

GameObject* GameObject::findChild(std::string_view name) const {
    for (auto& c : m_children)
        if (c->m_name == name)
            return c.get();
    return nullptr;
}

// Sibling names are not checked for duplicates, so two objects can share one path.
std::string GameObject::path() const {
    if (!m_parent)
        return "";
    std::string out;
    for (const GameObject* o = this; o && o->m_parent; o = o->m_parent)
        out = "/" + o->m_name + out;
    return out;
}

void GameObject::destroy() {
    if (m_destroyPending)
        return;
    m_destroyPending = true;
    if (Engine* e = engine())
        e->queueDestroy(*this);
}

// Works from the leaves up, so a parent's onDestroy runs after those of its children. The
// destroyed flag makes a repeated call harmless, and onDestroy is skipped where onCreate never
// ran.
void GameObject::destroyNow() {
    for (auto& child : m_children)
        child->destroyNow();
    for (auto& c : m_components) {
        if (c->m_state.destroyed)
            continue;
        disableComponent(*c);
        c->m_routines.stopAll();
        if (c->m_state.created)
            c->onDestroy();
        c->m_state.destroyed = true;
        bumpStructure();
    }
}

Component* GameObject::getComponentByName(std::string_view typeName) const {
    for (auto& c : m_components)
        if (c->typeName() == typeName)
            return c.get();
    return nullptr;
}

// Resolves from the current rects up to the root, not from cached ones, so a change made earlier
// in the frame counts at once.
Rect GameObject::worldRect() const {
    if (!m_parent)
        return rect.resolve(canvasRect);
    return rect.resolve(m_parent->worldRect());
}

Vec3 GameObject::position() const {
    Rect r = worldRect();
    return {r.x + rect.pivot.x * r.w, r.y + rect.pivot.y * r.h, 0};
}

void GameObject::setPosition(Vec3 p) {
    Vec3 now = position();
    // The pivot moves one to one with anchoredPosition, so adding the difference is enough: from
    // 970 to 1000, an anchoredPosition.x of 10 becomes 40. The z value is ignored.
    rect.anchoredPosition.x += p.x - now.x;
    rect.anchoredPosition.y += p.y - now.y;
}

} // namespace platform
