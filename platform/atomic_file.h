#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace platform {

// Replaces `file` with `bytes` so that readers see either the old or the new content, never a
// mix, and a crash leaves no half-written file: a temporary file in the same folder is written,
// flushed to disk, given `mode` and renamed over `file`. False (and `file` untouched) on failure.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode);

}  // namespace platform
