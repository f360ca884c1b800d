#include "platform/ui/LayoutController.h"

namespace platform {

std::vector<ILayoutController*>& LayoutRegistry::entries() {
    static std::vector<ILayoutController*> list;
    return list;
}

const std::vector<ILayoutController*>& LayoutRegistry::all() {
    return entries();
}

ILayoutController::~ILayoutController() {
    unregisterLayout();
}

void ILayoutController::registerLayout() {
    if (layoutRegistered())
        return;
    auto& list = LayoutRegistry::entries();
    m_registryIndex = list.size();
    list.push_back(this);
}

void ILayoutController::unregisterLayout() {
    if (!layoutRegistered())
        return;
    // Swap with the last entry so removal is constant time; order does not matter (the layout step
    // sorts by depth).
    auto& list = LayoutRegistry::entries();
    ILayoutController* last = list.back();
    list[m_registryIndex] = last;
    last->m_registryIndex = m_registryIndex;
    list.pop_back();
    m_registryIndex = npos;
}

} // namespace platform
