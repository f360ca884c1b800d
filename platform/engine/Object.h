#pragma once
// Scene objects: name, tag, own active flag, parent, ordered children, a rectangle, components.
// The scene tree owns objects and objects own their components; destruction is deferred to the end
// of the frame. Parent pointers and builder-wired pointers are raw and non-owning.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace platform {

class Engine;
class Scene;

// A rectangle in its parent's rectangle (reference-canvas pixels, y down):
// anchors pick a region of the parent (0…1), sizeDelta adds to that region's size, the pivot (0…1
// of the own rect) sits at anchoredPosition from the anchors' pivot-weighted point.
struct RectTransform {
    Vec2 anchorMin{0, 0};
    Vec2 anchorMax{1, 1};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{0, 0};
    Vec2 scale{1, 1};
    float rotation = 0; // degrees, clockwise, drawing only

    // Computes this rect in canvas space given the parent's canvas rect (scale not applied).
    Rect resolve(const Rect& parent) const;
    // A rect of fixed size centred at a point of the parent given in parent-relative pixels.
    static RectTransform fixed(float x, float y, float w, float h, Vec2 anchor = {0, 0}, Vec2 pivot = {0, 0});
    static RectTransform stretch() { return {}; }
};

class GameObject final : public Trackable {
  public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }
    bool compareTag(std::string_view tag) const { return m_tag == tag; }

    // Activation.
    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void setActive(bool active);

    // Hierarchy.
    GameObject* parent() const { return m_parent; }
    std::size_t childCount() const { return m_children.size(); }
    GameObject* child(std::size_t index) const {
        return index < m_children.size() ? m_children[index].get() : nullptr;
    }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return m_children; }
    std::size_t siblingIndex() const;
    void setSiblingIndex(std::size_t index);
    // Moves this object under another parent (at the end, or at index). Keeps the rect's values
    // (the new parent's layout, if any, places it).
    void setParent(GameObject* newParent, std::size_t index = SIZE_MAX);
    // Creates a child object at the end of the children.
    GameObject& addChild(std::string name);
    GameObject* findChild(std::string_view name) const;
    // "/Canvas/Panel/Button" (the scene root is not part of the path).
    std::string path() const;
    bool isDescendantOf(const GameObject* ancestor) const;
    // A deep copy of this object with all components that support copying; see Component::clone.
    Scene* scene() const { return m_scene; }
    Engine* engine() const;

    // Deferred destruction: removed at the end of the frame with all its children.
    void destroy();
    bool isDestroyPending() const { return m_destroyPending; }

    // Components.
    template <class T, class... Args> T& addComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach(std::move(owned));
        return ref;
    }
    template <class T> T* getComponent() const {
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        return nullptr;
    }
    template <class T> T* getComponentInParent() const {
        for (const GameObject* o = this; o; o = o->m_parent)
            if (auto* t = o->getComponent<T>())
                return t;
        return nullptr;
    }
    template <class T> void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) const {
        if (!includeInactive && !m_activeInHierarchy)
            return;
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
        for (auto& child : m_children)
            child->getComponentsInChildren(out, includeInactive);
    }
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = true) const {
        std::vector<T*> out;
        getComponentsInChildren(out, includeInactive);
        return out;
    }
    Component* getComponentByName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // The rectangle.
    RectTransform rect;
    // Canvas-space rect as last computed by the layout step (or by worldRect()).
    const Rect& cachedRect() const { return m_cachedRect; }
    void setCachedRect(const Rect& r) { m_cachedRect = r; }
    // Computes the canvas-space rect now from the parent chain.
    Rect worldRect() const;
    // The pivot's position in canvas space; setting it moves anchoredPosition so the pivot lands there.
    Vec3 position() const;
    void setPosition(Vec3 position);
    // Layouts mark a parent dirty when its children change.
    bool layoutDirty() const { return m_layoutDirty; }
    void setLayoutDirty(bool dirty) { m_layoutDirty = dirty; }

    // Engine bookkeeping.
    // Changes whenever components are created or destroyed, objects (de)activate or move.
    static std::uint64_t structureVersion();
    void attachToScene(Scene* scene);
    std::unique_ptr<GameObject> detachChild(GameObject* child);
    void adoptChild(std::unique_ptr<GameObject> child, std::size_t index);
    void runCreation();                      // onCreate + onEnable for an active, live subtree
    void propagateActive(bool parentActive); // recomputes activeInHierarchy, fires hooks
    void destroyNow();                       // onDisable/onDestroy for the subtree (no free)

  private:
    void attach(std::unique_ptr<Component> component);
    bool isLive() const;
    void awaken(Component& c);
    void enableComponent(Component& c);
    void disableComponent(Component& c);

    std::string m_name;
    std::string m_tag = "Untagged";
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_destroyPending = false;
    bool m_layoutDirty = true;
    GameObject* m_parent = nullptr;
    Scene* m_scene = nullptr;
    std::vector<std::unique_ptr<GameObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    Rect m_cachedRect;

    friend class Component;
};

} // namespace platform
