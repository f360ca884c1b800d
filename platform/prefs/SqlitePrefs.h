#pragma once
// The preference store on disk: one SQLite file in WAL mode with synchronous=NORMAL.
//
// Durability: every committed write (a single write outside a batch, or a whole batch) survives a
// crash of the process; a batch is one transaction, so a crash never leaves part of one. save()
// checkpoints the write-ahead log, which also makes the data durable against power loss.
//
// Opening never fails, because the game must start either way:
//  - a file that is not a database, is damaged, or fails the integrity check is renamed to
//    "<file>.corrupt-<yyyyMMdd-HHmmss>" (its -wal and -shm beside it, all kept for inspection), a
//    line is logged, and a fresh store is created in its place;
//  - when no file can be used at all (no permission, a directory in the way, locked by another
//    process past the busy timeout), the store keeps its values in memory for this run only and
//    logs why. The file is left untouched in that case: it may well be fine.
// Reads are served from a copy of the whole table kept in memory (the profile is a few dozen rows).
// Values are bound as parameters; no statement text is ever built from keys or values.
//
// Dependencies: SQLite 3 (linked privately; users of this header never see it).
// Thread safety: none; the main thread owns the store.

#include "platform/prefs/Prefs.h"

#include <filesystem>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class LocalClock;

class SqlitePrefs final : public Prefs {
  public:
    // Opens or creates the store at path, creating missing parent folders. clock names the
    // moved-aside copy of a broken file (the system clock when null).
    explicit SqlitePrefs(std::filesystem::path path, const LocalClock* clock = nullptr);
    ~SqlitePrefs() override;
    SqlitePrefs(const SqlitePrefs&) = delete;
    SqlitePrefs& operator=(const SqlitePrefs&) = delete;

    PrefsSnapshot snapshot() const override { return m_values; }

    void setInt(std::string_view key, std::int32_t value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;

    void beginBatch() override;
    void commitBatch() override;
    bool inBatch() const override { return m_batchDepth > 0; }
    void save() override;

    const std::filesystem::path& path() const { return m_path; }
    // False when the store runs from memory only (see above).
    bool isPersistent() const { return m_db != nullptr; }
    // Where a broken file was moved at open; empty when nothing was moved.
    const std::filesystem::path& movedAsidePath() const { return m_movedAside; }

  protected:
    const PrefValue* find(std::string_view key) const override;

  private:
    enum class OpenResult { ok, broken, unavailable };

    OpenResult open();
    OpenResult load();
    void close();
    void moveAside(const LocalClock& clock);
    void put(std::string_view key, PrefValue value);
    bool step(sqlite3_stmt* statement, std::string_view what);
    void checkpoint();

    std::filesystem::path m_path;
    std::filesystem::path m_movedAside;
    PrefsSnapshot m_values;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_deleteAll = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    sqlite3_stmt* m_rollback = nullptr;
    int m_batchDepth = 0;
    // False when a batch could not start its transaction: its writes then stay in memory, so the
    // disk sees all of the batch or none of it.
    bool m_batchOnDisk = false;
    bool m_saveAfterBatch = false;
};

} // namespace platform
