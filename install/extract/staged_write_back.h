#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace install {

// Starts writing staged files to disk, on a thread of its own, while the installation goes on:
// the commit flushes every staged file before its journal (install_commit.h), and a file whose
// writing began early leaves that flush little to wait for. Starting it can wait for the device,
// which is why it is not done where the files are written. Nothing here is needed for
// correctness: a file it never got to, or one that is gone, is written by the flush.
class StagedWriteBack {
 public:
  // `folder`: the staging folder the names are in (duplicated: the caller keeps its own).
  explicit StagedWriteBack(int folder);
  // Stops at once: what was not started yet is left to the flush.
  ~StagedWriteBack();
  StagedWriteBack(const StagedWriteBack&) = delete;
  StagedWriteBack& operator=(const StagedWriteBack&) = delete;

  // Whether its thread runs; one that does not takes no names.
  bool IsRunning() const { return thread_.joinable(); }
  // A file in the folder whose writing is done.
  void Add(std::string name);

 private:
  void Run();

  platform::UniqueFd folder_;
  std::mutex mutex_;
  std::condition_variable added_;
  std::deque<std::string> names_;  // guarded by mutex_
  bool stopped_ = false;           // guarded by mutex_
  std::thread thread_;
};

}  // namespace install
