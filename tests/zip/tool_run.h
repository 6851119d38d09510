#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testzip {

// Runs a program found on PATH in `folder` (no shell) and returns its exit status, -1 when it
// could not run. Standard output goes to `output` when given.
int RunTool(const std::vector<std::string>& argv, const std::filesystem::path& folder, std::string* output = nullptr);

// Runs a Python script (python3 -c) in `folder`.
int RunPython(const std::string& script, const std::filesystem::path& folder);

}  // namespace testzip
