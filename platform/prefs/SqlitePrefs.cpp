#include "platform/prefs/SqlitePrefs.h"

#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// How long a write waits for another connection (a second game instance) before giving up.
constexpr int busyTimeoutMs = 2000;

// Errors that say the bytes of the file are unusable, as opposed to the file being unreachable
// right now. Only the former justify moving the file aside.
bool isBrokenFile(int code) {
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR: // a database whose "prefs" table has another shape
    case SQLITE_MISMATCH:
        return true;
    default:
        return false;
    }
}

std::string errorText(sqlite3* db, int code) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return text + " (code " + std::to_string(code) + ")";
}

// The path as an SQLite URI, so that query parameters can ask for a read-only open.
std::string fileUri(const std::filesystem::path& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// Why this process may not write `path`, or empty when it may (or when it does not exist).
std::string notWritable(const std::filesystem::path& path, std::string_view what) {
    if (access(path.c_str(), F_OK) != 0 || access(path.c_str(), W_OK) == 0)
        return {};
    return std::string(what) + " " + path.string() + " cannot be written (" + std::strerror(errno) + ")";
}

void renameIfPresent(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    if (std::filesystem::exists(from, error))
        std::filesystem::rename(from, to, error);
    if (error)
        debugLog("prefs: could not move " + from.string() + " to " + to.string() + ": " + error.message());
}

} // namespace

SqlitePrefs::SqlitePrefs(std::filesystem::path path, const LocalClock* clock) : m_path(std::move(path)) {
    std::error_code error;
    if (m_path.has_parent_path() && !std::filesystem::exists(m_path.parent_path(), error)) {
        std::filesystem::create_directories(m_path.parent_path(), error);
        if (error) {
            m_state = State::memoryOnly;
            m_notice = "Progress will not be saved: the folder " + m_path.parent_path().string() +
                       " cannot be created (" + error.message() + ").";
            debugLog("prefs: " + m_notice);
            return;
        }
    }

    // A store the player cannot write is only read, before anything could try to write it (a
    // damaged file there cannot be moved aside either).
    if (std::string reason = unwritableReason(); !reason.empty()) {
        bool loaded = openReadOnly();
        m_state = loaded ? State::readOnly : State::memoryOnly;
        m_notice = "Progress will not be saved: " + reason +
                   (loaded ? "." : ", and the saved profile there cannot be read.");
        debugLog("prefs: " + m_notice);
        return;
    }

    OpenResult result = open();
    if (result == OpenResult::broken) {
        SystemClock systemClock;
        moveAside(clock ? *clock : systemClock);
        result = open();
        if (!m_movedAside.empty())
            m_notice = "The saved progress could not be read. The damaged file was kept as " +
                       m_movedAside.string() + " and a new profile was started.";
    }
    if (result != OpenResult::ok) {
        close();
        m_values.clear();
        m_state = State::memoryOnly;
        m_notice = "Progress will not be saved: the store " + m_path.string() + " cannot be used (" +
                   m_lastError + ").";
        debugLog("prefs: no usable store at " + m_path.string() + "; changes are kept for this run only");
    }
}

std::string SqlitePrefs::unwritableReason() const {
    std::filesystem::path folder = m_path.has_parent_path() ? m_path.parent_path() : ".";
    for (auto [path, what] : {std::pair{folder, "the folder"}, std::pair{m_path, "the file"},
                              std::pair{std::filesystem::path(m_path.string() + "-wal"), "the file"},
                              std::pair{std::filesystem::path(m_path.string() + "-shm"), "the file"}}) {
        if (std::string reason = notWritable(path, what); !reason.empty())
            return reason;
    }
    return {};
}

// Reads the store without writing a byte. When the write-ahead log beside the file is empty or
// absent (the store checkpoints it when it saves and closes), the main file holds every value and
// is read as an immutable file: no locks, no shared-memory index created beside it. Otherwise the
// log must be read too, which a normal read-only connection does where the index can be used.
bool SqlitePrefs::openReadOnly() {
    std::error_code error;
    if (!std::filesystem::exists(m_path, error))
        return true; // nothing stored yet: a new profile, kept in memory
    auto logSize = std::filesystem::file_size(m_path.string() + "-wal", error);
    bool logHoldsData = !error && logSize > 0;
    const char* modes[] = {"?immutable=1", "?mode=ro"};
    for (const char* mode :
         logHoldsData ? std::vector<const char*>{modes[1], modes[0]} : std::vector<const char*>{modes[0]}) {
        std::string uri = fileUri(m_path) + mode;
        int code = sqlite3_open_v2(uri.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        OpenResult result = code == SQLITE_OK ? verify() : OpenResult::unavailable;
        if (result == OpenResult::ok)
            result = load();
        close();
        if (result == OpenResult::ok)
            return true;
    }
    m_values.clear();
    return false;
}

SqlitePrefs::~SqlitePrefs() {
    if (m_batchDepth > 0 && m_db && m_batchOnDisk) {
        step(m_rollback, "drop the unfinished batch");
        debugLog("prefs: the store was closed inside a batch; the unfinished batch was dropped");
    }
    close();
}

// Runs the integrity check on the open connection; closes it when the file fails.
SqlitePrefs::OpenResult SqlitePrefs::verify() {
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // Fixed statements only: nothing from outside is ever part of the SQL text.
    sqlite3_stmt* check = nullptr;
    int code = sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &check, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_step(check);
    if (code != SQLITE_ROW) {
        sqlite3_finalize(check);
        return failOpen("check", code);
    }
    std::string verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    if (verdict != "ok") {
        m_lastError = "integrity check failed: " + verdict;
        debugLog("prefs: integrity check of " + m_path.string() + " failed: " + verdict);
        close();
        return OpenResult::broken;
    }
    return OpenResult::ok;
}

// Logs why the store at m_path cannot be used, closes the connection and says whether the file's
// bytes are to blame.
SqlitePrefs::OpenResult SqlitePrefs::failOpen(std::string_view what, int code) {
    m_lastError = errorText(m_db, code);
    debugLog("prefs: cannot " + std::string(what) + " " + m_path.string() + ": " + m_lastError);
    close();
    return isBrokenFile(code) ? OpenResult::broken : OpenResult::unavailable;
}

SqlitePrefs::OpenResult SqlitePrefs::open() {
    int code = sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](std::string_view what, int failure) { return failOpen(what, failure); };
    if (code != SQLITE_OK)
        return fail("open", code);
    // The file is only read until it has proved readable, so a file that is moved aside keeps its
    // original bytes.
    if (OpenResult checked = verify(); checked != OpenResult::ok)
        return checked;
    if (OpenResult loaded = load(); loaded != OpenResult::ok)
        return loaded;

    code = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        return fail("configure", code);
    code = sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        return fail("configure", code);
    code = sqlite3_exec(
        m_db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID", nullptr,
        nullptr, nullptr);
    if (code != SQLITE_OK)
        return fail("create the table in", code);

    struct Statement {
        sqlite3_stmt** slot;
        const char* sql;
    };
    const Statement statements[] = {
        {&m_upsert, "INSERT OR REPLACE INTO prefs(key, value) VALUES(?1, ?2)"},
        {&m_delete, "DELETE FROM prefs WHERE key = ?1"},
        {&m_deleteAll, "DELETE FROM prefs"},
        {&m_begin, "BEGIN IMMEDIATE"},
        {&m_commit, "COMMIT"},
        {&m_rollback, "ROLLBACK"},
    };
    for (auto& statement : statements) {
        code =
            sqlite3_prepare_v3(m_db, statement.sql, -1, SQLITE_PREPARE_PERSISTENT, statement.slot, nullptr);
        if (code != SQLITE_OK)
            return fail("prepare statements for", code);
    }
    return OpenResult::ok;
}

// Reads the whole table into memory. A value of a kind the store never writes (a real number, a
// blob, null) is skipped with a log line; the row stays in the file until the key is written.
SqlitePrefs::OpenResult SqlitePrefs::load() {
    m_values.clear();
    sqlite3_stmt* select = nullptr;
    int code =
        sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'",
                           -1, &select, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_step(select);
    bool hasTable = code == SQLITE_ROW && sqlite3_column_int(select, 0) > 0;
    sqlite3_finalize(select);
    select = nullptr;
    if (code != SQLITE_ROW) {
        return failOpen("read", code);
    }
    if (!hasTable)
        return OpenResult::ok; // a new file
    code = sqlite3_prepare_v2(m_db, "SELECT key, value FROM prefs", -1, &select, nullptr);
    while (code == SQLITE_OK || code == SQLITE_ROW) {
        code = sqlite3_step(select);
        if (code != SQLITE_ROW)
            break;
        const char* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        if (!key)
            continue;
        switch (sqlite3_column_type(select, 1)) {
        case SQLITE_INTEGER:
            m_values.emplace(key, static_cast<std::int64_t>(sqlite3_column_int64(select, 1)));
            break;
        case SQLITE_TEXT:
            m_values.emplace(key, std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                                              static_cast<std::size_t>(sqlite3_column_bytes(select, 1))));
            break;
        default:
            debugLog("prefs: \"" + std::string(key) + "\" holds neither an integer nor a string; ignored");
            break;
        }
    }
    sqlite3_finalize(select);
    if (code != SQLITE_DONE) {
        return failOpen("read", code);
    }
    return OpenResult::ok;
}

void SqlitePrefs::close() {
    for (sqlite3_stmt** statement : {&m_upsert, &m_delete, &m_deleteAll, &m_begin, &m_commit, &m_rollback}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void SqlitePrefs::moveAside(const LocalClock& clock) {
    std::string base = m_path.string() + ".corrupt-" + clock.now().format("yyyyMMdd-HHmmss");
    std::filesystem::path target = base;
    std::error_code error;
    for (int n = 2; std::filesystem::exists(target, error); ++n)
        target = base + "-" + std::to_string(n);
    renameIfPresent(m_path, target);
    // The log and index belong to the broken file; a fresh store must not pick them up.
    renameIfPresent(m_path.string() + "-wal", target.string() + "-wal");
    renameIfPresent(m_path.string() + "-shm", target.string() + "-shm");
    m_movedAside = target;
    debugLog("prefs: the store " + m_path.string() + " could not be read; moved aside to " + target.string() +
             " and starting a fresh one");
}

bool SqlitePrefs::step(sqlite3_stmt* statement, std::string_view what) {
    int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (code == SQLITE_DONE || code == SQLITE_ROW)
        return true;
    debugLog("prefs: could not " + std::string(what) + ": " + errorText(m_db, code));
    return false;
}

void SqlitePrefs::put(std::string_view key, PrefValue value) {
    bool toDisk = m_db && (m_batchDepth == 0 || m_batchOnDisk);
    if (toDisk) {
        sqlite3_bind_text(m_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (const auto* text = std::get_if<std::string>(&value))
            sqlite3_bind_text(m_upsert, 2, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_int64(m_upsert, 2, std::get<std::int64_t>(value));
        step(m_upsert, "write \"" + std::string(key) + "\"; the value is kept for this run only");
    }
    if (auto it = m_values.find(key); it != m_values.end())
        it->second = std::move(value);
    else
        m_values.emplace(std::string(key), std::move(value));
}

void SqlitePrefs::setInt(std::string_view key, std::int32_t value) {
    put(key, std::int64_t{value});
}

void SqlitePrefs::setString(std::string_view key, std::string_view value) {
    put(key, std::string(value));
}

void SqlitePrefs::deleteKey(std::string_view key) {
    if (m_db && (m_batchDepth == 0 || m_batchOnDisk)) {
        sqlite3_bind_text(m_delete, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        step(m_delete, "delete \"" + std::string(key) + "\"");
    }
    if (auto it = m_values.find(key); it != m_values.end())
        m_values.erase(it);
}

void SqlitePrefs::deleteAll() {
    if (m_db && (m_batchDepth == 0 || m_batchOnDisk))
        step(m_deleteAll, "delete every key");
    m_values.clear();
}

void SqlitePrefs::beginBatch() {
    if (m_batchDepth++ > 0)
        return;
    m_batchOnDisk = m_db && step(m_begin, "start a batch; its values are kept for this run only");
}

void SqlitePrefs::commitBatch() {
    ZV_FAIL_IF(m_batchDepth == 0, , "prefs: commitBatch() without beginBatch(); pair them or use PrefsBatch");
    if (--m_batchDepth > 0)
        return;
    if (m_batchOnDisk && !step(m_commit, "commit a batch; its values are kept for this run only"))
        step(m_rollback, "roll back the failed batch");
    m_batchOnDisk = false;
    if (m_saveAfterBatch) {
        m_saveAfterBatch = false;
        checkpoint();
    }
}

void SqlitePrefs::save() {
    if (m_batchDepth > 0)
        m_saveAfterBatch = true;
    else
        checkpoint();
}

// Copying the log into the main file syncs the log first, so everything committed is on disk.
void SqlitePrefs::checkpoint() {
    if (!m_db)
        return;
    int code = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (code != SQLITE_OK)
        debugLog("prefs: could not write the store to disk: " + errorText(m_db, code));
}

const PrefValue* SqlitePrefs::find(std::string_view key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

} // namespace platform
