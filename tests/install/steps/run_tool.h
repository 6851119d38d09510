#pragma once

#include <string>
#include <vector>

namespace installtest {

// Runs a real tool (found on PATH) with exactly these arguments, no shell. Returns its exit status
// (-1 when it could not run or did not exit normally); `output` gets its stdout and stderr.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace installtest
