#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// What a program run by RunTool did.
struct ToolRun {
  int exitCode = -1;   // -1 when it could not start or did not exit normally
  std::string output;  // its standard output, byte for byte
  std::string errors;  // its standard error
};

// Whether a failed run is shown on the test's standard error.
enum class OnFailure { kReport, kQuiet };

// Runs a real program (zip, bsdtar, unzip, minisign, python3 ...: argv[0] is looked up on PATH
// unless it names a path) with exactly these arguments, no shell, in `folder` when one is given,
// with standard input from /dev/null, and waits for it. When it fails, the command and what it
// wrote go to the test's standard error unless the caller expects failures or keeps the output
// itself (kQuiet).
ToolRun RunTool(const std::vector<std::string>& argv, const std::filesystem::path& folder = {},
                OnFailure onFailure = OnFailure::kReport);

// Runs a Python script (python3 -c) in `folder`.
ToolRun RunPython(const std::string& script, const std::filesystem::path& folder = {});

}  // namespace testsupport
