#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "crypto/blake2b.h"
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

// Hashes the file at `path` on a thread of its own while another part of the program writes it,
// so that the hash is ready a moment after the last byte was written instead of costing a
// second pass over the file. The writer must create the file and only append to it; it may
// truncate it or delete it and start a new one (each attempt of the download does), and hashing
// then starts over.
class GrowingFileHash {
 public:
  // `renamedTo`: where the writer moves the file once it is complete (the download keeps an
  // unfinished package beside its final name); the hash follows the file there.
  explicit GrowingFileHash(std::filesystem::path path, std::filesystem::path renamedTo = {});
  // Stops hashing without a result.
  ~GrowingFileHash();
  GrowingFileHash(const GrowingFileHash&) = delete;
  GrowingFileHash& operator=(const GrowingFileHash&) = delete;

  // Call once the writer is done: hashes what remains and returns the hash of the file as it is
  // now. Nullopt when there is no file or it could not be read; then hash it afresh.
  std::optional<HashedFile> Finish();

 private:
  void Run();
  // Waits a moment for more bytes; false once the writer is done.
  bool WaitForMore();

  std::filesystem::path path_;
  std::filesystem::path renamedTo_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool writerDone_ = false;
  std::optional<HashedFile> result_;
  std::thread thread_;
};

}  // namespace install
