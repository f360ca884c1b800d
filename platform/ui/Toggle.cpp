/*
 * Keeps a toggle's state, its graphic and its group in step. setIsOn changes one toggle, then the
 * group's toggledOn switches the others off by writing their state directly. Toggles and groups
 * hold raw pointers to each other, so each clears the other's link when destroyed.
 */
#include "platform/ui/Toggle.h"

#include <algorithm>

#include "platform/ui/Graphic.h"
#include "platform/ui/ToggleGroup.h"
#include "platform/ui/UiReflect.h"

namespace platform {

void Toggle::setIsOn(bool on, bool notify) {
    if (m_isOn == on) {
        // graphic is a public field that may have been assigned since the last change, so it is
        // updated even when the state stays the same.
        refreshGraphic();
        return;
    }
    // The last toggle of a group that may not be empty stays on.
    if (!on && m_group && !m_group->allowSwitchOff && m_group->activeToggle() == this && notify) {
        refreshGraphic();
        return;
    }
    m_isOn = on;
    refreshGraphic();
    // The others go off before this toggle's own event, so its listeners run after the group has
    // been updated.
    if (on && m_group)
        m_group->toggledOn(this);
    if (notify)
        onValueChanged.invoke(on);
}

void Toggle::setGroup(ToggleGroup* group) {
    if (m_group == group)
        return;
    if (m_group)
        m_group->remove(this);
    m_group = group;
    if (m_group) {
        m_group->add(this);
        // A toggle that joins while on takes over as the active one.
        if (m_isOn)
            m_group->toggledOn(this);
    }
}

void Toggle::onPointerClick(PointerEventData&) {
    if (isInteractable())
        setIsOn(!m_isOn);
}

void Toggle::onEnable() {
    refreshGraphic();
}

void Toggle::refreshGraphic() {
    if (graphic)
        graphic->setEnabled(m_isOn);
}

const ClassInfo& Toggle::reflection() const {
    static const ClassInfo info = [] {
        Reflect<Toggle> r("Toggle");
        selectableFields(r).field("graphic", &Toggle::graphic);
        return r.property("isOn", &Toggle::isOn, &Toggle::setIsOnField).enabledProperty().build();
    }();
    return info;
}

// ---- ToggleGroup ------------------------------------------------------------------------------

ToggleGroup::~ToggleGroup() {
    for (Toggle* t : m_toggles)
        t->m_group = nullptr;
}

Toggle* ToggleGroup::activeToggle() const {
    for (Toggle* t : m_toggles)
        if (t->isOn())
            return t;
    return nullptr;
}

void ToggleGroup::setAllTogglesOff() {
    // setIsOn refuses to switch off the group's active toggle while this flag is false, so it is
    // raised for the loop and then restored.
    bool keep = allowSwitchOff;
    allowSwitchOff = true;
    for (Toggle* t : m_toggles)
        t->setIsOn(false);
    allowSwitchOff = keep;
}

void ToggleGroup::add(Toggle* toggle) {
    if (std::find(m_toggles.begin(), m_toggles.end(), toggle) == m_toggles.end())
        m_toggles.push_back(toggle);
}

void ToggleGroup::remove(Toggle* toggle) {
    std::erase(m_toggles, toggle);
}

void ToggleGroup::toggledOn(Toggle* toggle) {
    // Walks a copy, because listeners invoked below may change m_toggles and invalidate its
    // iterators.
    for (Toggle* t : std::vector<Toggle*>(m_toggles))
        if (t != toggle && t->isOn()) {
            // setIsOn could refuse here: if t comes before the new toggle in the list,
            // activeToggle() still returns t.
            t->m_isOn = false;
            t->refreshGraphic();
            t->onValueChanged.invoke(false);
        }
}

const ClassInfo& ToggleGroup::reflection() const {
    static const ClassInfo info =
        Reflect<ToggleGroup>("ToggleGroup").field("allowSwitchOff", &ToggleGroup::allowSwitchOff).build();
    return info;
}

} // namespace platform
