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
//  - a file or folder the player cannot write (read-only permissions or medium) is only read: its
//    values are loaded, nothing is ever written into that folder, and changes are kept for this
//    run only (state() is readOnly);
//  - when no file can be used at all (no permission to read, a directory in the way, a folder that
//    cannot be created, locked by another process past the busy timeout), the store keeps its
//    values in memory for this run only. The file is left untouched in that case: it may be fine.
// In every case but a clean open, notice() says in a sentence for the player what happened.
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

    enum class State { persistent, readOnly, memoryOnly };

    const std::filesystem::path& path() const { return m_path; }
    State state() const { return m_state; }
    // False when changes are kept for this run only (read-only or memory-only, see above).
    bool isPersistent() const { return m_state == State::persistent; }
    // Where a broken file was moved at open; empty when nothing was moved.
    const std::filesystem::path& movedAsidePath() const { return m_movedAside; }
    // What the player should be told about this store, or empty when it opened cleanly: that
    // progress will not be saved and why, or that a damaged store was set aside and where it is.
    const std::string& notice() const { return m_notice; }

  protected:
    const PrefValue* find(std::string_view key) const override;

  private:
    enum class OpenResult { ok, broken, unavailable };

    OpenResult open();
    bool openReadOnly();
    OpenResult verify();
    OpenResult failOpen(std::string_view what, int code);
    std::string unwritableReason() const;
    OpenResult load();
    void close();
    void moveAside(const LocalClock& clock);
    void put(std::string_view key, PrefValue value);
    bool step(sqlite3_stmt* statement, std::string_view what);
    void checkpoint();

    std::filesystem::path m_path;
    std::filesystem::path m_movedAside;
    State m_state = State::persistent;
    std::string m_notice;
    std::string m_lastError;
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
