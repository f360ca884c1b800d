#pragma once
// The server's log: one line at a time to the sink set with setServerLogSink (Server.h), stderr by
// default. Tokens and secrets are never passed to it.
//
// Thread safety: logLine() may be called from any thread; lines are never interleaved.

#include <string>

namespace nexo::server {

void logLine(const std::string& line);

} // namespace nexo::server
