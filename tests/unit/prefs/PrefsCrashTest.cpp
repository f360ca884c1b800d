// Kills a real writer process with SIGKILL at random moments and checks that the store it leaves
// opens cleanly and holds exactly one whole batch: never a mix of two, never an older one than
// the writer acknowledged.

#include "platform/prefs/SqlitePrefs.h"
#include "tests/unit/prefs/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The writer's stdout, read as it comes; a generation counts as acknowledged once its line is whole.
class Writer {
  public:
    // Starts the writer with its stdout on a pipe. If pipe or fork fails, m_pid stays negative and
    // started() is false. If exec fails, the child leaves with status 127 through _exit, which
    // skips the exit handlers and buffers copied from the test process.
    Writer(const fs::path& store, long firstGeneration, const char* mode) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            std::string first = std::to_string(firstGeneration);
            ::execl(ZV_PREFS_CRASH_WRITER, ZV_PREFS_CRASH_WRITER, store.c_str(), first.c_str(), mode,
                    nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        // With the parent's copy of the write end closed, the writer's death ends the stream. Were
        // it still open, pump would only time out, which returns true, and killAndDrain would loop
        // for ever.
        m_out = fds[0];
    }
    ~Writer() {
        // Covers a test that returns early from a failed assertion. Once the child has been waited
        // for, its pid may belong to another process, so it must not be signalled again.
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    bool started() const { return m_pid > 0 && m_out >= 0; }

    // Reads whatever arrives within timeout; false at end of output.
    bool pump(std::chrono::milliseconds timeout) {
        pollfd fd{m_out, POLLIN, 0};
        // Silence is not the end of output: a timeout returns true with nothing read, and the
        // caller decides whether to go on.
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0)
            return true;
        char buffer[4096];
        ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_pending.append(buffer, static_cast<std::size_t>(n));
        // Takes whole lines only. From "12\n13\n1" the acknowledged generation becomes 12, then
        // 13, and "1" waits in m_pending for its newline. A number cut short by the kill therefore
        // never counts.
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos; m_pending.erase(0, end + 1))
            m_acknowledged = std::stol(m_pending.substr(0, end));
        return true;
    }
    bool waitForFirstAck(std::chrono::seconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        // Waits in slices of 100 ms so that the deadline is looked at even while the writer prints
        // nothing.
        while (!m_acknowledged && std::chrono::steady_clock::now() < deadline)
            if (!pump(std::chrono::milliseconds(100)))
                return false;
        return m_acknowledged.has_value();
    }
    // SIGKILL, then read what the writer printed before it died.
    int killAndDrain() {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        // The writer is dead by now, so the pipe holds a finite rest, and pump returns false once
        // it is used up.
        while (pump(std::chrono::milliseconds(1000))) {
        }
        return status;
    }
    std::optional<long> acknowledged() const { return m_acknowledged; }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
    std::string m_pending;
    // Empty until the first whole line has arrived.
    std::optional<long> m_acknowledged;
};

// Returns SQLite's own verdict, "ok" for a sound file, or an error text. The store is opened for
// writing because recovery after a killed writer may have to change files, and without the create
// flag, so a missing store is not replaced by an empty one.
std::string integrityCheck(const fs::path& store) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        else
            verdict = sqlite3_errmsg(db);
        // Runs after the verdict has been copied, since the column's text is gone once the
        // statement is finalized. The connection is closed even if opening failed, as SQLite may
        // still have handed out a handle.
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return verdict;
}

// The generation a stored value carries: the integer itself, or N in "gN-xxx".
long generationOf(const platform::PrefValue& value) {
    if (auto* number = std::get_if<std::int64_t>(&value))
        return static_cast<long>(*number);
    const std::string& text = std::get<std::string>(value);
    std::size_t dash = text.find('-');
    // The part after the dash must be N % 97 characters long, so a cut or mixed value shows:
    // "g100-" needs exactly three more. The tests for 'g' and the dash come first so that stol is
    // not reached without them.
    if (text.empty() || text[0] != 'g' || dash == std::string::npos ||
        text.size() != dash + 1 + static_cast<std::size_t>(std::stol(text.substr(1, dash - 1)) % 97))
        return -1;
    return std::stol(text.substr(1, dash - 1));
}

// The name is handed to the writer and also names the store file; keys is the number of rows in a
// complete batch.
struct Mode {
    const char* name;
    std::size_t keys;
};

TEST(PrefsCrash, SigkillDuringSavesLeavesOneWholeBatch) {
    prefstest::TempDir dir;
    const Mode modes[] = {{"profile", 47}, {"rows", 60}};
    // Indexed like modes. Each mode keeps one store through all its runs, so its generations must
    // go on rising from run to run.
    long nextGeneration[2] = {1, 1};
    std::random_device seedSource;
    const unsigned seed = seedSource();
    // Shown on failure so that the same delays can be drawn again, though the moment each kill
    // lands still depends on scheduling.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int runs = 20;

    for (int run = 0; run < runs; ++run) {
        const int m = run % 2;
        const Mode& mode = modes[m];
        const fs::path store = dir / (std::string(mode.name) + ".db");
        SCOPED_TRACE("run " + std::to_string(run) + " (" + mode.name + ")");

        // Declared outside the block because the Writer is gone before the store is examined.
        std::optional<long> lastAck;
        {
            Writer writer(store, nextGeneration[m], mode.name);
            ASSERT_TRUE(writer.started());
            // Every fourth run dies right at start-up, maybe while the store is being created or
            // opened; the others after a random stretch of saves.
            if (run % 4 == 3) {
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 15));
            } else {
                ASSERT_TRUE(writer.waitForFirstAck(std::chrono::seconds(60)));
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 200000));
            }
            int status = writer.killAndDrain();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "writer exited on its own: " << status;
            // Read after draining, so lines still in the pipe at the kill are included.
            lastAck = writer.acknowledged();
        }

        if (!fs::exists(store)) {
            ASSERT_FALSE(lastAck) << "acknowledged saves but left no store";
            continue;
        }
        ASSERT_EQ(integrityCheck(store), "ok");

        prefstest::CapturedLog log;
        platform::SqlitePrefs prefs(store);
        ASSERT_TRUE(prefs.isPersistent()) << log.text();
        ASSERT_TRUE(prefs.movedAsidePath().empty()) << log.text();
        platform::PrefsSnapshot rows = prefs.snapshot();
        if (rows.empty()) {
            // The writer began at nextGeneration, so any acknowledgement from there on means that
            // a saved batch should be present.
            ASSERT_FALSE(lastAck && *lastAck >= nextGeneration[m]) << "an acknowledged save is missing";
            continue;
        }
        ASSERT_EQ(rows.size(), mode.keys);
        std::set<long> generations;
        for (auto& [key, value] : rows)
            generations.insert(generationOf(value));
        // A set with one member means that every row came from the same save. One row of 11 among
        // rows of 12 would give two members.
        ASSERT_EQ(generations.size(), 1u) << "rows from " << generations.size() << " saves, first "
                                          << *generations.begin() << " last " << *generations.rbegin();
        const long stored = *generations.begin();
        // Rejects a batch in which every value was malformed, as generationOf gives -1 for those.
        ASSERT_GT(stored, 0);
        if (lastAck) {
            // Committed but not yet printed can be one ahead of the last line.
            EXPECT_GE(stored, *lastAck);
            EXPECT_LE(stored, *lastAck + 1);
        }
        // Goes on from what was stored, not from what was acknowledged. If 12 was printed but 13
        // stored, the next writer starts at 14, so no generation number stands for two different
        // saves.
        nextGeneration[m] = stored + 1;
    }
    for (auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".corrupt-"), std::string::npos) << entry.path();
}

} // namespace
