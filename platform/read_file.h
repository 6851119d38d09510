#pragma once

#include <filesystem>
#include <string>

namespace platform {

enum class ReadStatus { kOk, kMissing, kError };

// Reads the whole file into `out`; kMissing when it does not exist.
ReadStatus ReadWholeFile(const std::filesystem::path& file, std::string& out);

}  // namespace platform
