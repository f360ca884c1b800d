#pragma once
// A preference store that lives only in memory: the store of tests, and what SqlitePrefs falls back
// to when no file can be used at all. Nothing survives the object.

#include "platform/prefs/Prefs.h"

namespace platform {

class MemoryPrefs : public Prefs {
  public:
    PrefsSnapshot snapshot() const override { return m_values; }

    void setInt(std::string_view key, std::int32_t value) override { put(key, std::int64_t{value}); }
    void setString(std::string_view key, std::string_view value) override { put(key, std::string(value)); }
    void deleteKey(std::string_view key) override;
    void deleteAll() override { m_values.clear(); }

    void beginBatch() override { ++m_batchDepth; }
    void commitBatch() override;
    bool inBatch() const override { return m_batchDepth > 0; }
    void save() override { ++m_saveCount; }

    // Stores any value as it stands, as if another writer had put it there (a 64-bit integer, say).
    void put(std::string_view key, PrefValue value);

    // How many outermost batches were committed and how often save() was asked for; tests use them
    // to check that a caller groups its writes and flushes (or does not) as it should.
    int committedBatches() const { return m_committedBatches; }
    int saveCount() const { return m_saveCount; }

  protected:
    const PrefValue* find(std::string_view key) const override;

  private:
    PrefsSnapshot m_values;
    int m_batchDepth = 0;
    int m_committedBatches = 0;
    int m_saveCount = 0;
};

} // namespace platform
