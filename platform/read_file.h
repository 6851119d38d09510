#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace platform {

enum class ReadStatus { kOk, kMissing, kError };

// Reads the whole file into `out`; kMissing when it does not exist.
ReadStatus ReadWholeFile(const std::filesystem::path& file, std::string& out);

// Reads the file once from start to end (the kernel is told so, and reads ahead), handing each
// piece of at most `chunkSize` bytes to `consume` in order. kError when reading fails or
// `consume` returns false, which stops the reading.
ReadStatus ReadFileInChunks(const std::filesystem::path& file, std::size_t chunkSize,
                            const std::function<bool(std::span<const std::uint8_t>)>& consume);

}  // namespace platform
