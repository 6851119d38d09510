#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

// Makes `dir` and every missing folder above it (mode 0755 before the umask), then makes sure
// files can be created in it by creating one that has no name (O_TMPFILE), so nothing is left
// behind even if the process dies. Where the file system cannot do that, the folder's
// permissions are asked instead. An empty error code when the folder is usable; otherwise why
// not (EACCES, EROFS, ENOTDIR, ENOSPC ...).
std::error_code MakeUsableFolder(const std::filesystem::path& dir);

}  // namespace platform
