/*
 * Judges a folder by trying it out: missing levels are created, then a nameless file is opened in
 * it, and access() decides only where O_TMPFILE is not supported.
 */
#include "platform/usable_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace platform {

std::error_code MakeUsableFolder(const std::filesystem::path& dir) {
  if (dir.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return ec;
  if (!std::filesystem::is_directory(dir, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);

  UniqueFd probe(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (probe.valid()) return {};
  // Saved at once, before a later call can change errno.
  const int error = errno;
  // Older kernels and some file systems do not know the flag.
  if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return std::error_code(error, std::generic_category());
  // Creating an entry takes both write and search permission on the folder.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::error_code(errno, std::generic_category());
  return {};
}

}  // namespace platform
