#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace install {

// Starts writing staged files to disk, on a thread of its own, while the installation goes on:
// the commit flushes every staged file before its journal (install_commit.h), and a file whose
// writing began early leaves that flush little to wait for. Starting it can wait for the device,
// which is why it is not done where the files are written. Nothing here is needed for
// correctness: a file it never got to is written by the flush.
//
// Files are taken in batches, so that its thread wakes once for many small files rather than
// once for each; the last batch, short of a whole one, is left to the flush.
class StagedWriteBack {
 public:
  StagedWriteBack();
  // Stops at once: what was not started yet is left to the flush.
  ~StagedWriteBack();
  StagedWriteBack(const StagedWriteBack&) = delete;
  StagedWriteBack& operator=(const StagedWriteBack&) = delete;

  // Whether its thread runs; one that does not takes no files.
  bool IsRunning() const { return thread_.joinable(); }
  // A staged file whose writing is done, of `bytes` bytes: a descriptor of its own (the writer
  // closes its own and learns of any error there), closed here once its writing started.
  void Add(platform::UniqueFd file, std::uint64_t bytes);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<platform::UniqueFd> files_;  // guarded by mutex_
  std::uint64_t bytes_ = 0;                // of files_; guarded by mutex_
  bool stopped_ = false;                   // guarded by mutex_
  std::thread thread_;
};

}  // namespace install
