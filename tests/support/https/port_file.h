#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testsupport {

// Waits (ten seconds at most) for a server started as `process` to write the port it listens on
// to `portFile`. The port, or -1 after a test failure that shows the server's `outputLog`.
int AwaitPortFile(ChildProcess& process, const std::filesystem::path& portFile,
                  const std::filesystem::path& outputLog, const std::string& what);

// The lines of a log file; empty when there is none.
std::vector<std::string> ReadLines(const std::filesystem::path& file);

}  // namespace testsupport
