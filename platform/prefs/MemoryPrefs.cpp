/*
 * Keeps preferences in a sorted map and counts finished batches; a write is visible to reads at
 * once, even inside a batch.
 */
#include "platform/prefs/MemoryPrefs.h"

#include "platform/engine/Log.h"

namespace platform {

void MemoryPrefs::deleteKey(std::string_view key) {
    if (auto it = m_values.find(key); it != m_values.end())
        m_values.erase(it);
}

void MemoryPrefs::commitBatch() {
    ZV_FAIL_IF(m_batchDepth == 0, , "prefs: commitBatch() without beginBatch(); pair them or use PrefsBatch");
    // Only the outermost commit counts: from a depth of 2, the first call leaves 1 and the second
    // reaches 0 and adds one.
    if (--m_batchDepth == 0)
        ++m_committedBatches;
}

void MemoryPrefs::put(std::string_view key, PrefValue value) {
    if (auto it = m_values.find(key); it != m_values.end())
        it->second = std::move(value);
    else
        m_values.emplace(std::string(key), std::move(value));
}

const PrefValue* MemoryPrefs::find(std::string_view key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

} // namespace platform
