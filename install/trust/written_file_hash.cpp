#include "install/trust/growing_file_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

namespace install {
namespace {

constexpr std::size_t kChunkSize = 256 * 1024;
// While the file is being written, the hashing waits until this much more has come, and keeps
// this far behind its end.
constexpr std::uint64_t kStepSize = 1024 * 1024;
constexpr std::uint64_t kTailMargin = 64 * 1024;
// How long the hashing waits for the writer before it looks again: a download writes far more
// often, and a few milliseconds at the end cost nothing.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool StillHolds(const HashedFile& hashed, const std::filesystem::path& path) {
  struct stat named {};
  struct stat held {};
  if (!hashed.file.valid() || ::stat(path.c_str(), &named) != 0 || ::fstat(hashed.file.get(), &held) != 0) return false;
  return named.st_dev == hashed.device && named.st_ino == hashed.inode && SameFile(named, held) &&
         static_cast<std::uint64_t>(named.st_size) == hashed.size && named.st_mtim.tv_sec == hashed.modified.tv_sec &&
         named.st_mtim.tv_nsec == hashed.modified.tv_nsec;
}

GrowingFileHash::GrowingFileHash(std::filesystem::path path, std::filesystem::path renamedTo)
    : path_(std::move(path)), renamedTo_(std::move(renamedTo)) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: Finish gives no hash, and the package is read once more instead.
  }
}

GrowingFileHash::~GrowingFileHash() {
  {
    std::lock_guard lock(mutex_);
    writerDone_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::optional<HashedFile> GrowingFileHash::Finish() {
  {
    std::lock_guard lock(mutex_);
    writerDone_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  return std::move(result_);
}

bool GrowingFileHash::WaitForMore() {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, kPollInterval, [this] { return writerDone_; });
  return !writerDone_;
}

void GrowingFileHash::Run() {
  std::vector<std::uint8_t> buffer(kChunkSize);
  platform::UniqueFd fd;
  struct stat opened {};
  std::unique_ptr<crypto::Blake2b512> hash;
  std::uint64_t hashed = 0;
  // Hashes up to `count` bytes from where the hashing stands; false when reading fails.
  const auto hashNext = [&](std::uint64_t count) {
    while (count > 0) {
      const ssize_t n = ::read(fd.get(), buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size())));
      if (n == 0) return true;
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (!hash->Update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)))) return false;
      hashed += static_cast<std::uint64_t>(n);
      count -= static_cast<std::uint64_t>(n);
    }
    return true;
  };

  for (;;) {
    // Looked at before the file: once the writer is done, what the file holds is all it wrote.
    bool writing = false;
    {
      std::lock_guard lock(mutex_);
      writing = !writerDone_;
    }
    if (!fd.valid()) {
      fd.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd.valid() || ::fstat(fd.get(), &opened) != 0) {
        fd.reset();
        if (!writing) return;  // no file: no result
        WaitForMore();
        continue;
      }
      ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
      hash = std::make_unique<crypto::Blake2b512>();
      hashed = 0;
    }

    struct stat now {};
    if (::fstat(fd.get(), &now) != 0) return;
    const auto size = static_cast<std::uint64_t>(now.st_size);
    if (size < hashed) {
      fd.reset();  // cut short: start over with whatever the file holds now
      continue;
    }
    if (writing) {
      // Large steps that stay clear of the end of the file: reading the page the writer is
      // filling would make it wait for the reader.
      if (size - hashed >= kStepSize + kTailMargin) {
        if (!hashNext(size - hashed - kTailMargin)) return;
        continue;
      }
    } else {
      if (!hashNext(std::numeric_limits<std::uint64_t>::max())) return;  // to the end
    }

    // Everything the file held is hashed, or not enough has come yet. Was it replaced?
    struct stat named {};
    struct stat moved {};
    const bool stillNamed = ::stat(path_.c_str(), &named) == 0 && SameFile(named, opened);
    const bool movedIntoPlace =
        !stillNamed && !renamedTo_.empty() && ::stat(renamedTo_.c_str(), &moved) == 0 && SameFile(moved, opened);
    if (!stillNamed && !movedIntoPlace) {
      fd.reset();  // deleted or replaced: follow the new file
      continue;
    }
    if (writing) {
      WaitForMore();
      continue;
    }
    if (::fstat(fd.get(), &now) != 0 || static_cast<std::uint64_t>(now.st_size) != hashed) {
      fd.reset();
      continue;
    }
    std::optional<crypto::Blake2b512Digest> digest = hash->Finish();
    if (!digest) return;
    HashedFile result;
    result.digest = *digest;
    result.size = hashed;
    result.device = now.st_dev;
    result.inode = now.st_ino;
    result.modified = now.st_mtim;
    result.file = std::move(fd);
    result_ = std::move(result);
    return;
  }
}

}  // namespace install
