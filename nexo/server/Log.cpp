/*
 * Passes each log line to a replaceable sink, with one mutex held across both the call and the
 * replacement.
 */
#include "nexo/server/Log.h"

#include <functional>
#include <iostream>
#include <mutex>
#include <string_view>

#include "nexo/server/Server.h"

namespace nexo::server {

namespace {

std::mutex s_logMutex;
std::function<void(std::string_view)> s_logSink;

} // namespace

void logLine(const std::string& line) {
    // The sink runs under this lock, so it must not call logLine or setServerLogSink itself:
    // std::mutex is not recursive.
    std::lock_guard lock(s_logMutex);
    if (s_logSink)
        s_logSink(line);
    else
        std::cerr << "nexo-server: " << line << std::endl;
}

void setServerLogSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(s_logMutex);
    s_logSink = std::move(sink);
}

} // namespace nexo::server
