/*
 * Queues descriptors under a mutex, on a thread started by the first valid one, and closes each
 * batch with the mutex released, so that a slow close does not hold up queuing.
 */
#include "install/extract/deferred_close.h"

#include <new>
#include <system_error>
#include <utility>

namespace install {

DeferredClose::~DeferredClose() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void DeferredClose::Close(platform::UniqueFd fd) {
  if (!fd.valid()) return;
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() && !failed_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      failed_ = true;
    }
  }
  if (failed_ || queued_.size() >= kMostQueued) {
    lock.unlock();
    fd.reset();
    return;
  }
  try {
    queued_.push_back(std::move(fd));
  } catch (const std::bad_alloc&) {
    lock.unlock();
    fd.reset();  // closed here (the vector left it as it was)
    return;
  }
  // Notified just as the count reaches 16; a thread busy closing misses nothing, as its wait
  // checks the count before sleeping.
  if (queued_.size() == kBatch) wake_.notify_one();
}

void DeferredClose::Run() {
  std::vector<platform::UniqueFd> closing;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || queued_.size() >= kBatch; });
    closing.swap(queued_);
    // Read before unlocking: a stop set during the closing leaves this false, so another round
    // empties the queue.
    const bool last = stopping_;
    lock.unlock();
    closing.clear();  // closes every one
    lock.lock();
    if (last && queued_.empty()) return;
  }
}

}  // namespace install
