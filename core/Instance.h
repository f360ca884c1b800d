#pragma once
// The static `instance` of a scene controller: published in its creation (or start) step and
// cleared in its end step only if it still points to this one, so a controller of a newer scene
// that published first is never cleared by the old one going away.

namespace zarvello::core {

template <class T> void publishInstance(T*& slot, T* self) {
    slot = self;
}
template <class T> void retractInstance(T*& slot, T* self) {
    if (slot == self)
        slot = nullptr;
}

} // namespace zarvello::core
