/*
 * Changes the profile in a memory map and passes it whole to the writer. Setters go through put(),
 * and they and the deletes end in changed(), which marks the store dirty and calls write() at
 * once, or leaves that to the outermost commitBatch(). write() encodes the entire map and records
 * in m_refused whether the writer took it, which save() later consults. The constructor runs the
 * path backwards through decode().
 */
#include "platform/prefs/SnapshotPrefs.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"

namespace platform {

namespace {
constexpr const char* formatKey = "zarvello-prefs";
} // namespace

SnapshotPrefs::SnapshotPrefs(std::optional<std::string> stored, Writer writer, std::string unavailable)
    : m_writer(std::move(writer)), m_unavailable(std::move(unavailable)) {
    // Tested before the stored text, so an unavailable storage starts with an empty map even if a
    // text was passed in.
    if (!m_unavailable.empty()) {
        m_notice = "Progress will not be saved: " + m_unavailable + ".";
        debugLog("prefs: " + m_notice);
        return;
    }
    if (!stored)
        return;
    if (auto values = decode(*stored)) {
        m_values = std::move(*values);
        return;
    }
    m_notice = "The saved progress could not be read, and a new profile was started.";
    debugLog("prefs: the stored profile is not one (" + std::to_string(stored->size()) +
             " bytes); starting a fresh one");
}

std::string SnapshotPrefs::encode(const PrefsSnapshot& values) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        if (const auto* number = std::get_if<std::int64_t>(&value))
            object[key] = *number;
        else
            object[key] = std::get<std::string>(value);
    }
    nlohmann::json text = {{formatKey, 1}, {"values", std::move(object)}};
    // Replacement of invalid UTF-8 keeps a damaged name from making the whole profile unwritable.
    return text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<PrefsSnapshot> SnapshotPrefs::decode(std::string_view text) {
    // With exceptions turned off, malformed text yields a discarded value, which the next test
    // catches.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    auto format = parsed.find(formatKey);
    auto values = parsed.find("values");
    if (format == parsed.end() || *format != 1 || values == parsed.end() || !values->is_object())
        return std::nullopt;
    PrefsSnapshot result;
    // All or nothing: one value of another kind, such as true or 1.5, rejects the whole text, so
    // no partly filled profile is returned.
    for (const auto& [key, value] : values->items()) {
        if (value.is_number_integer())
            result.emplace(key, value.get<std::int64_t>());
        else if (value.is_string())
            result.emplace(key, value.get<std::string>());
        else
            return std::nullopt;
    }
    return result;
}

void SnapshotPrefs::setInt(std::string_view key, std::int32_t value) {
    put(key, std::int64_t{value});
}

void SnapshotPrefs::setString(std::string_view key, std::string_view value) {
    put(key, std::string(value));
}

void SnapshotPrefs::deleteKey(std::string_view key) {
    // Deleting a missing key changes nothing and so costs no write, whereas deleteAll() writes
    // even when the map is already empty.
    if (auto it = m_values.find(key); it != m_values.end()) {
        m_values.erase(it);
        changed();
    }
}

void SnapshotPrefs::deleteAll() {
    m_values.clear();
    changed();
}

void SnapshotPrefs::commitBatch() {
    ZV_FAIL_IF(m_batchDepth == 0, , "prefs: commitBatch() without beginBatch(); pair them or use PrefsBatch");
    // Two begins and one setInt write nothing at the first commit (depth 2 to 1) and once at the
    // second (1 to 0). A batch without changes never reaches the writer.
    if (--m_batchDepth == 0 && m_dirty)
        write();
}

void SnapshotPrefs::save() {
    if (m_batchDepth == 0 && m_refused)
        write();
}

const PrefValue* SnapshotPrefs::find(std::string_view key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

void SnapshotPrefs::put(std::string_view key, PrefValue value) {
    if (auto it = m_values.find(key); it != m_values.end())
        it->second = std::move(value);
    else
        m_values.emplace(std::string(key), std::move(value));
    changed();
}

void SnapshotPrefs::changed() {
    m_dirty = true;
    if (m_batchDepth == 0)
        write();
}

void SnapshotPrefs::write() {
    // Cleared even if the writer then refuses; from there m_refused is what lets save() try again.
    m_dirty = false;
    if (!m_unavailable.empty() || !m_writer)
        return;
    ++m_writes;
    bool stored = m_writer(encode(m_values));
    // Only a change of outcome touches the notice: refused, refused, accepted logs one failure and
    // one recovery. A notice from the constructor survives ordinary successful writes.
    if (!stored && !m_refused) {
        m_notice = "Progress will not be saved: the browser refused to store it.";
        debugLog("prefs: " + m_notice);
    } else if (stored && m_refused) {
        m_notice.clear();
        debugLog("prefs: the store takes writes again");
    }
    m_refused = !stored;
}

} // namespace platform
