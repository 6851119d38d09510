#include "install/trust/written_file_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

namespace install {
namespace {

// Large enough that the system calls cost nothing next to the hashing, small enough to stay in
// the cache.
constexpr std::size_t kReadChunkSize = 256 * 1024;

// True when both descriptors are open on one file.
bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return a >= 0 && b >= 0 && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

bool StillHolds(const HashedFile& hashed, const std::filesystem::path& path) {
  struct stat named {};
  struct stat held {};
  if (!hashed.file.valid() || ::stat(path.c_str(), &named) != 0 || ::fstat(hashed.file.get(), &held) != 0) return false;
  return named.st_dev == hashed.device && named.st_ino == hashed.inode && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino && static_cast<std::uint64_t>(named.st_size) == hashed.size &&
         named.st_mtim.tv_sec == hashed.modified.tv_sec && named.st_mtim.tv_nsec == hashed.modified.tv_nsec;
}

void WrittenFileHash::Begin(int file, std::uint64_t kept) {
  const bool sameFile = following_ && SameFile(file_.get(), file);
  following_ = false;
  file_.reset(::fcntl(file, F_DUPFD_CLOEXEC, 0));
  if (!file_.valid()) return;
  // The usual continuation: the kept bytes are the ones this hash took from the attempt before.
  if (sameFile && kept > 0 && kept == hashed_) {
    following_ = true;
    return;
  }
  try {
    following_ = HashKeptBytes(file, kept);
  } catch (const std::bad_alloc&) {
  }
}

void WrittenFileHash::Take(std::span<const std::uint8_t> bytes) {
  if (!following_) return;
  hash_->Update(bytes);
  hashed_ += bytes.size();
}

bool WrittenFileHash::HashKeptBytes(int file, std::uint64_t count) {
  hash_.reset();  // its thread ends before the next one starts
  hash_ = std::make_unique<BackgroundBlake2b512>();
  hashed_ = 0;
  std::vector<std::uint8_t> buffer(count > 0 ? kReadChunkSize : 0);
  while (hashed_ < count) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count - hashed_, buffer.size()));
    const ssize_t n = ::pread(file, buffer.data(), wanted, static_cast<off_t>(hashed_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // unreadable, or shorter than it should be
    hash_->Update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    hashed_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::optional<HashedFile> WrittenFileHash::Finish(const std::filesystem::path& path) {
  if (!following_) return std::nullopt;
  following_ = false;
  HashedFile result;
  result.file.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!result.file.valid() || !SameFile(file_.get(), result.file.get()) || ::fstat(result.file.get(), &info) != 0 ||
      static_cast<std::uint64_t>(info.st_size) != hashed_) {
    return std::nullopt;
  }
  const std::optional<crypto::Blake2b512Digest> digest = hash_->Finish();
  if (!digest) return std::nullopt;
  result.digest = *digest;
  result.size = hashed_;
  result.device = info.st_dev;
  result.inode = info.st_ino;
  result.modified = info.st_mtim;
  return result;
}

}  // namespace install
