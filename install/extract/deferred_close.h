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

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<platform::UniqueFd> queued_;
  bool stopping_ = false;
  bool failed_ = false;  // the thread could not be started
  std::thread thread_;
};

}  // namespace install
