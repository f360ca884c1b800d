/*
 * Maps handles to live objects through one process-wide table of slots, each holding a pointer and
 * a generation. add() reuses a freed slot before growing the table, and get() accepts a handle
 * only while its generation matches the slot's.
 */
#include "platform/engine/Handle.h"

namespace platform {

namespace {
struct Slot {
    Trackable* target = nullptr;
    std::uint32_t generation = 1;
};
std::vector<Slot>& slots() {
    static std::vector<Slot> s_slots;
    return s_slots;
}
std::vector<std::uint32_t>& freeList() {
    static std::vector<std::uint32_t> s_free;
    return s_free;
}
} // namespace

Handle HandleTable::add(Trackable* target) {
    auto& table = slots();
    std::uint32_t index;
    if (!freeList().empty()) {
        index = freeList().back();
        freeList().pop_back();
    } else {
        index = static_cast<std::uint32_t>(table.size());
        table.push_back({});
    }
    table[index].target = target;
    return {index, table[index].generation};
}

void HandleTable::remove(Handle handle) {
    auto& table = slots();
    if (handle.generation == 0 || handle.index >= table.size() ||
        table[handle.index].generation != handle.generation)
        return;
    table[handle.index].target = nullptr;
    // Makes earlier handles stale: removing {3, 1} leaves slot 3 at generation 2, so get({3, 1})
    // gives null while the next add() there returns {3, 2}. Zero means no target, so a wrapped
    // counter skips it.
    table[handle.index].generation += 1;
    if (table[handle.index].generation == 0)
        table[handle.index].generation = 1;
    freeList().push_back(handle.index);
}

Trackable* HandleTable::get(Handle handle) {
    auto& table = slots();
    if (handle.generation == 0 || handle.index >= table.size() ||
        table[handle.index].generation != handle.generation)
        return nullptr;
    return table[handle.index].target;
}

} // namespace platform
