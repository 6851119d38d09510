/*
 * Writes the new content to a hidden temporary file beside the target, then swaps it in with a
 * rename. The order matters: mode and data are complete and synced before the rename makes them
 * visible, and the folder is synced after it.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Makes the rename itself durable; a failure here does not undo the replacement.
void SyncFolder(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

bool WriteFileAtomically(const fs::path& file, std::string_view bytes, mode_t mode) {
  if (!file.has_filename()) return false;
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::string name = ".";
  name += file.filename().string();
  name += ".tmp-XXXXXX";
  // mkostemp overwrites the X's in this string, so it afterwards holds the real name for rename
  // and unlink.
  std::string temp = (dir / name).string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  const bool written = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes.data(), bytes.size()) && ::fsync(fd.get()) == 0;
  // Closed by hand because close can report a late write error; release() keeps UniqueFd from
  // closing it again.
  const bool closed = ::close(fd.release()) == 0;
  if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(dir);
  return true;
}

}  // namespace platform
