#pragma once
// A scratch folder per test, removed afterwards, and a log that captures the lines a test expects.

#include "platform/engine/Log.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace prefstest {

class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("zv-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

// Installs a fresh process log for the lifetime of the object.
class CapturedLog {
  public:
    CapturedLog() { platform::setLog(&m_log); }
    ~CapturedLog() { platform::setLog(nullptr); }
    bool contains(std::string_view needle) const { return m_log.contains(needle); }
    std::size_t size() const { return m_log.lines().size(); }
    std::string text() const {
        std::string out;
        for (auto& line : m_log.lines())
            out += line + "\n";
        return out;
    }

  private:
    platform::Log m_log;
};

} // namespace prefstest
