#pragma once
// What /proc tells of another process, for the load tools that report a server's CPU time and
// memory beside their own figures (nexo-bench, nexo-soak, nexo_loopback_floor). Nothing when the
// process is gone or its files cannot be read.

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace nexo::tools {

// User and system time in seconds: fields 14 and 15 of /proc/PID/stat, counted after the
// command's closing parenthesis (a command may contain spaces and parentheses itself).
inline std::optional<double> processCpuSeconds(int pid) {
    if (pid <= 0)
        return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long long utime = -1, stime = -1;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stoll(f);
        if (i == 15)
            stime = std::stoll(f);
    }
    if (utime < 0 || stime < 0)
        return std::nullopt;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory in KiB: VmRSS of /proc/PID/status.
inline std::optional<long> processRssKib(int pid) {
    if (pid <= 0)
        return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return std::nullopt;
}

} // namespace nexo::tools
