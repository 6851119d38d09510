/*
 * Builds the path of a lock file from a program name and asks FileLock for it, with three
 * outcomes: held, guarding nothing, or busy. TryAcquire finds a folder through LockFolder, then
 * adds the escaped name from LockFileName. Two copies exclude each other only if both arrive at
 * the same folder and pass the same name.
 */
#include "platform/instance_lock.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/known_folders.h"
#include "platform/private_folder.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return fs::path(runtime);
  }
  const fs::path cache = CacheFolder();
  if (cache.empty() || !EnsurePrivateFolder(cache / "locks")) return std::nullopt;
  return cache / "locks";
}

}  // namespace

std::string LockFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      out.push_back(c);
    } else {
      // "%" is escaped as well, which keeps different names apart: "a/b" gives "a%2Fb.lock", while
      // "a%2Fb" gives "a%252Fb.lock".
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out + ".lock";
}

std::optional<InstanceLock> InstanceLock::TryAcquire(std::string_view name) {
  const auto folder = LockFolder();
  if (!folder) return InstanceLock(std::nullopt);
  bool busy = false;
  auto lock = FileLock::TryAcquire(*folder / LockFileName(name), &busy);
  // A failure without busy falls through and yields an instance with held() false.
  if (busy) return std::nullopt;
  return InstanceLock(std::move(lock));
}

}  // namespace platform
