#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "crypto/blake2b.h"
#include "install/trust/background_hash.h"
#include "net/download_tap.h"
#include "platform/unique_fd.h"

namespace install {

// The BLAKE2b-512 hash of a file together with the file itself, still open: while it is held, the
// name cannot come to stand for another file that happens to get the same inode number.
struct HashedFile {
  crypto::Blake2b512Digest digest{};
  std::uint64_t size = 0;
  platform::UniqueFd file;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
};

// True when `path` still names exactly the file that `hashed` describes, unchanged since: the same
// file, the same size and the same modification time.
bool StillHolds(const HashedFile& hashed, const std::filesystem::path& path);

// Hashes a download's file from the download's own buffer as the bytes are written (a
// net::DownloadTap), on a thread of its own (BackgroundBlake2b512), so that the hash is ready with
// the last byte, the download does not wait for it, and the file is never read again. It follows
// the attempts: an attempt that starts the file over starts the hash over, and
// one that continues the file continues the hash, which first reads the kept bytes back from the
// file when they are not exactly the bytes it has hashed.
class WrittenFileHash final : public net::DownloadTap {
 public:
  WrittenFileHash() = default;
  WrittenFileHash(const WrittenFileHash&) = delete;
  WrittenFileHash& operator=(const WrittenFileHash&) = delete;

  void Begin(int file, std::uint64_t kept) override;
  void Take(std::span<const std::uint8_t> bytes) override;

  // Call once the download is done: the hash of what it wrote, with the file, now at `path` (where
  // the download moved it once complete), held open. Nullopt when `path` does not name the file
  // the last attempt wrote, with exactly the bytes that were hashed, or when hashing failed; then
  // hash the file afresh.
  std::optional<HashedFile> Finish(const std::filesystem::path& path);

 private:
  // Hashes the first `count` bytes of `file` into a fresh hash; false when they cannot be read.
  bool HashKeptBytes(int file, std::uint64_t count);

  std::unique_ptr<BackgroundBlake2b512> hash_;
  std::uint64_t hashed_ = 0;
  bool following_ = false;  // every byte written since the file was last started is in hash_
  // The file the last attempt wrote, held open so that no other file can take its inode number
  // and pass for it.
  platform::UniqueFd file_;
};

}  // namespace install
