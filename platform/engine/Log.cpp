/*
 * Keeps a bounded list of log lines under a mutex and counts the dropped ones, so a position in
 * the log keeps its meaning after old lines go. The free functions write to the log of the engine
 * context in use, or to a process default when it has none; reportFailure() logs first and then
 * may abort.
 */
#include "platform/engine/Log.h"

#include "platform/engine/EngineContext.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void Log::append(std::string_view line) {
    std::lock_guard lock(m_mutex);
    m_lines.emplace_back(line);
    while (m_lines.size() > m_capacity) {
        m_lines.pop_front();
        ++m_dropped;
    }
    if (m_echo)
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::vector<std::string> Log::lines() const {
    std::lock_guard lock(m_mutex);
    return {m_lines.begin(), m_lines.end()};
}

std::size_t Log::mark() const {
    std::lock_guard lock(m_mutex);
    return m_dropped + m_lines.size();
}

std::vector<std::string> Log::linesSince(std::size_t mark) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    // A mark counts dropped lines too. With 3 dropped and 5 kept, mark() gives 8; after two more
    // lines push out two, 8 - 5 = 3, and the lines at index 3 and 4 are returned. A mark older
    // than the kept lines starts at 0.
    std::size_t first = mark > m_dropped ? mark - m_dropped : 0;
    for (std::size_t i = first; i < m_lines.size(); ++i)
        out.push_back(m_lines[i]);
    return out;
}

bool Log::contains(std::string_view needle) const {
    std::lock_guard lock(m_mutex);
    for (auto& line : m_lines)
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

void Log::clear() {
    std::lock_guard lock(m_mutex);
    // Cleared lines count as dropped, so marks taken earlier still work.
    m_dropped += m_lines.size();
    m_lines.clear();
}

namespace {
Log& defaultLog() {
    static Log s_defaultLog;
    return s_defaultLog;
}
} // namespace

Log& log() {
    Log* in = engineContext().log;
    return in ? *in : defaultLog();
}
void setLog(Log* log) {
    engineContext().log = log;
}
void debugLog(std::string_view line) {
    log().append(line);
}

namespace {
#ifdef NDEBUG
bool s_stopOnFailure = false;
#else
bool s_stopOnFailure = true;
#endif
} // namespace

void reportFailure(std::string_view message) {
    debugLog(std::string("error: ") + std::string(message));
    if (s_stopOnFailure) {
        std::fprintf(stderr, "zarvello: programmer error: %.*s\n", static_cast<int>(message.size()),
                     message.data());
        std::abort();
    }
}
void setStopOnFailure(bool on) {
    s_stopOnFailure = on;
}
bool stopsOnFailure() {
    return s_stopOnFailure;
}

} // namespace platform
