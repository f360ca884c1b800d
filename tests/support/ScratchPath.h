#pragma once
// A path in the temporary folder that no other test process writes at the same time: the release
// and sanitizer suites, and the suites of other checkouts, run side by side on one machine and share
// /tmp, so a fixed name there is one file that several tests overwrite and delete under each other.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace zvtest {

inline std::string scratchPath(const std::string& name) {
    return ::testing::TempDir() + "/zv-" + std::to_string(::getpid()) + "-" + name;
}

} // namespace zvtest
