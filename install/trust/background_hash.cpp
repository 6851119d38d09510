#include "install/trust/background_hash.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace install {
namespace {

// A handful of these in flight: large enough that handing one over costs nothing next to hashing
// it, small enough that one hashed twice (by the producer, after the thread) costs a millisecond.
constexpr std::size_t kBlockSize = 1024 * 1024;
constexpr int kMostBlocks = 4;
// The thread looks between slices of a block whether it is still wanted.
constexpr std::size_t kSliceSize = 64 * 1024;

}  // namespace

struct BackgroundBlake2b512::Shared {
  struct Queued {
    std::shared_ptr<Block> bytes;
    bool claimed = false;  // the thread is hashing it
  };

  std::mutex mutex;
  std::condition_variable changed;
  crypto::Blake2b512 hash;       // the blocks taken off the queue so far
  std::atomic<std::uint64_t> blocksHashed{0};  // changed with the lock held
  std::deque<Queued> queued;
  std::vector<std::shared_ptr<Block>> spare;
  int blocksOut = 0;
  bool producerHashing = false;  // the producer is hashing the block it took off the queue
  bool failed = false;           // libcrypto failed
  std::atomic<bool> stopping{false};  // changed with the lock held

  // Keeps a block for reuse once nobody reads it any more (the thread may still be reading one
  // the producer hashed in its place). With the lock held.
  void Recycle(std::shared_ptr<Block> block) {
    if (block.use_count() == 1) {
      block->clear();
      spare.push_back(std::move(block));
    }
  }

  // Hashes the oldest queued block on the producer's thread, from the state before it, whatever
  // the thread is doing. False when none is queued. `lock` holds the mutex before and after.
  bool HashOldest(std::unique_lock<std::mutex>& lock) {
    if (queued.empty()) return false;
    std::shared_ptr<Block> bytes = std::move(queued.front().bytes);
    queued.pop_front();
    producerHashing = true;
    crypto::Blake2b512 next;
    bool ok = next.CopyFrom(hash);
    lock.unlock();
    ok = ok && next.Update(*bytes);
    lock.lock();
    hash.Swap(next);
    ++blocksHashed;
    failed = failed || !ok;
    producerHashing = false;
    Recycle(std::move(bytes));
    changed.notify_all();
    return true;
  }

  // The thread's loop: the oldest block, into a copy of the state that becomes the state only if
  // the producer did not hash that block meanwhile.
  void Run() {
    // Only on a core nothing else wants. Without the change (not permitted), it runs as any
    // thread; either way the producer never waits for it. Set under the lock, so that it never
    // undoes the normal priority the destructor gives back before joining.
    crypto::Blake2b512 next;
    std::unique_lock lock(mutex);
    if (stopping) return;
    const sched_param lowest{};
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest);
    for (;;) {
      changed.wait(lock, [this] { return stopping || (!producerHashing && !queued.empty() && !queued.front().claimed); });
      if (stopping) return;
      queued.front().claimed = true;
      std::shared_ptr<Block> bytes = queued.front().bytes;
      const std::uint64_t index = blocksHashed;
      bool ok = next.CopyFrom(hash);
      lock.unlock();
      // Slice by slice, so that a block the producer hashed meanwhile, or the end, stops it soon.
      bool wanted = true;
      for (std::size_t at = 0; ok && at < bytes->size(); at += kSliceSize) {
        wanted = !stopping.load(std::memory_order_relaxed) && blocksHashed.load(std::memory_order_relaxed) == index;
        if (!wanted) break;
        ok = next.Update(std::span<const std::uint8_t>(bytes->data() + at, std::min(kSliceSize, bytes->size() - at)));
      }
      lock.lock();
      if (wanted && blocksHashed == index && !queued.empty() && queued.front().bytes == bytes) {
        hash.Swap(next);
        ++blocksHashed;
        failed = failed || !ok;
        queued.pop_front();
      }
      Recycle(std::move(bytes));
      changed.notify_all();
    }
  }
};

BackgroundBlake2b512::BackgroundBlake2b512() {
  try {
    shared_ = std::make_shared<Shared>();
    // Every block comes back here, and never more than this many are out.
    shared_->spare.reserve(kMostBlocks + 1);
    thread_ = std::thread([shared = shared_] { shared->Run(); });
    threaded_ = true;
  } catch (const std::exception&) {
    // No thread: Update hashes on the caller's thread.
  }
}

BackgroundBlake2b512::~BackgroundBlake2b512() {
  if (!threaded_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->changed.notify_all();
  }
  // The thread ends when it next looks, after the slice it is hashing; at its idle priority that
  // slice waits for a free core, so it gets the normal priority back first where that is
  // permitted (root, or a nice limit that allows it). Otherwise the wait is one slice at idle
  // priority: nothing on a machine with a free core, some tens of milliseconds on a busy one.
  const sched_param normal{};
  (void)pthread_setschedparam(thread_.native_handle(), SCHED_OTHER, &normal);
  thread_.join();
}

void BackgroundBlake2b512::Update(std::span<const std::uint8_t> bytes) {
  if (failed_) return;
  if (!threaded_) {
    failed_ = !inline_.Update(bytes);
    return;
  }
  try {
    while (!bytes.empty()) {
      if (!filling_) {
        filling_ = TakeBlock();
        if (!filling_) {
          failed_ = true;
          return;
        }
      }
      const std::size_t n = std::min(bytes.size(), kBlockSize - filling_->size());
      filling_->insert(filling_->end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      bytes = bytes.subspan(n);
      if (filling_->size() == kBlockSize) Hand();
    }
  } catch (...) {
    failed_ = true;  // out of memory, or the lock failed: no result rather than a wrong one
  }
}

std::shared_ptr<BackgroundBlake2b512::Block> BackgroundBlake2b512::TakeBlock() {
  Shared& shared = *shared_;
  std::unique_lock lock(shared.mutex);
  // All blocks out: hash the oldest here rather than wait for a thread that runs only when a core
  // is idle.
  while (shared.spare.empty() && shared.blocksOut >= kMostBlocks && shared.HashOldest(lock)) {
  }
  if (!shared.spare.empty()) {
    std::shared_ptr<Block> block = std::move(shared.spare.back());
    shared.spare.pop_back();
    return block;
  }
  // (Past the limit only while the thread still reads a block hashed here in its place.)
  try {
    auto block = std::make_shared<Block>();
    block->reserve(kBlockSize);
    ++shared.blocksOut;
    return block;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void BackgroundBlake2b512::Hand() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queued.push_back({std::move(filling_), false});
  }
  filling_.reset();
  shared_->changed.notify_all();
}

std::optional<crypto::Blake2b512Digest> BackgroundBlake2b512::Finish() {
  if (!threaded_) return failed_ ? std::nullopt : inline_.Finish();
  try {
    if (!failed_ && filling_ && !filling_->empty()) Hand();
  } catch (...) {
    failed_ = true;
  }
  Shared& shared = *shared_;
  std::unique_lock lock(shared.mutex);
  // What the thread has not hashed yet is hashed here.
  while (!failed_ && shared.HashOldest(lock)) {
  }
  shared.stopping = true;
  shared.changed.notify_all();
  if (failed_ || shared.failed) return std::nullopt;
  return shared.hash.Finish();
}

}  // namespace install
