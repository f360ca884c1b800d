#pragma once
// A preference store kept whole in memory and written whole: every committed write (one write
// outside a batch, or a whole batch when it commits) hands the complete profile, encoded as one
// JSON text, to the writer in a single call. A storage that keeps each text it is given whole (the
// browser's IndexedDB keeps each put in one transaction) therefore holds the previous profile or the
// new one after any interruption, never a mix. The browser store (BrowserPrefs.h) is this one on the
// page's IndexedDB; tests give it a writer of their own.
//
// The text: {"zarvello-prefs":1,"values":{"<key>":<integer>|"<string>",...}}. A text that is not
// one (damaged, written by something else) is set aside by starting a fresh profile, and notice()
// says so; the old text is not written over until the first write.
//
// A writer that refuses (returns false: a full quota, storage refused) leaves the values in memory for
// this run; notice() then tells the player that progress will not be saved, and later writes are still
// offered to the writer (the next may succeed once space is free).
//
// Dependencies: nlohmann_json (private). Thread safety: none; the main thread owns the store.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/prefs/Prefs.h"

namespace platform {

class SnapshotPrefs final : public Prefs {
  public:
    using Writer = std::function<bool(const std::string& text)>;

    // stored: the text the storage held at start (nullopt: nothing stored yet, a first start).
    // unavailable: why the storage cannot be used at all (empty when it can); the store then keeps
    // its values for this run only and writes nothing.
    SnapshotPrefs(std::optional<std::string> stored, Writer writer, std::string unavailable = {});

    PrefsSnapshot snapshot() const override { return m_values; }

    void setInt(std::string_view key, std::int32_t value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;

    void beginBatch() override { ++m_batchDepth; }
    void commitBatch() override;
    bool inBatch() const override { return m_batchDepth > 0; }
    // Every committed write is already with the writer; a save only retries a refused one.
    void save() override;

    // False when changes are kept for this run only.
    bool isPersistent() const { return m_unavailable.empty() && !m_refused; }
    // What the player should be told about the store, or empty when it opened cleanly.
    const std::string& notice() const { return m_notice; }
    // How many texts the writer was handed (tests check that a batch is one).
    int writes() const { return m_writes; }

    static std::string encode(const PrefsSnapshot& values);
    // nullopt when text is not a profile written by encode().
    static std::optional<PrefsSnapshot> decode(std::string_view text);

  protected:
    const PrefValue* find(std::string_view key) const override;

  private:
    void put(std::string_view key, PrefValue value);
    void changed();
    void write();

    PrefsSnapshot m_values;
    Writer m_writer;
    std::string m_unavailable;
    std::string m_notice;
    int m_batchDepth = 0;
    bool m_dirty = false;
    bool m_refused = false;
    int m_writes = 0;
};

} // namespace platform
