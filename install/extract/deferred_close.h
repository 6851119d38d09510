#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace install {

// Closes descriptors on a thread of its own. Closing the last descriptor of a file that has no
// name any more is where the system frees the file: its pages, its blocks. A file replaced by a
// rename loses its name in the rename, and the rename then does that work on the thread that
// renames; holding the old file open across the rename and closing it here moves the work to
// another processor.
//
// It also starts the writing to disk of files that will be flushed at the end, off the thread
// that writes them (WriteBackAndClose).
//
// Descriptors wait until kBatch of them are queued (a wake-up per descriptor would cost more than
// it saves), and all are closed by the time the object is gone. Without its thread (it could not
// be started) or with kMostQueued waiting, a descriptor is closed at once. One thread queues.
class DeferredClose {
 public:
  static constexpr std::size_t kBatch = 16;
  static constexpr std::size_t kMostQueued = 256;

  DeferredClose() = default;
  // Closes whatever is still queued and waits for the thread.
  ~DeferredClose();
  DeferredClose(const DeferredClose&) = delete;
  DeferredClose& operator=(const DeferredClose&) = delete;

  void Close(platform::UniqueFd fd);
  // Has the system start writing the file's data to disk (sync_file_range, without waiting),
  // then closes it: a flush at the end then finds most of it written already.
  void WriteBackAndClose(platform::UniqueFd fd);

 private:
  struct Queued {
    platform::UniqueFd fd;
    bool writeBack = false;
  };
  void Queue(platform::UniqueFd fd, bool writeBack);
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Queued> queued_;
  bool stopping_ = false;
  bool failed_ = false;  // the thread could not be started
  std::thread thread_;
};

}  // namespace install
