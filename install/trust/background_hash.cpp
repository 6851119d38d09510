#include "install/trust/background_hash.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

namespace install {
namespace {

// A handful of these in flight: large enough that handing one over costs nothing next to hashing
// it, small enough that the last one is hashed in about a millisecond.
constexpr std::size_t kBlockSize = 1024 * 1024;
constexpr int kMostBlocks = 4;

}  // namespace

BackgroundBlake2b512::BackgroundBlake2b512() {
  try {
    // Every block comes back here, and never more than this many are out.
    spare_.reserve(kMostBlocks);
    thread_ = std::thread([this] { Run(); });
  } catch (const std::exception&) {
    // No thread: Update hashes on the caller's thread.
  }
}

BackgroundBlake2b512::~BackgroundBlake2b512() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundBlake2b512::Update(std::span<const std::uint8_t> bytes) {
  if (failed_) return;
  if (!thread_.joinable()) {
    failed_ = !hash_.Update(bytes);
    return;
  }
  try {
    while (!bytes.empty()) {
      if (filling_.capacity() == 0) {
        filling_ = TakeBlock();
        if (filling_.capacity() == 0) {
          failed_ = true;
          return;
        }
      }
      const std::size_t n = std::min(bytes.size(), kBlockSize - filling_.size());
      filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      bytes = bytes.subspan(n);
      if (filling_.size() == kBlockSize) Hand();
    }
  } catch (...) {
    failed_ = true;  // out of memory, or the lock failed: no result rather than a wrong one
  }
}

BackgroundBlake2b512::Block BackgroundBlake2b512::TakeBlock() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !spare_.empty() || blocksOut_ < kMostBlocks; });
  Block block;
  if (!spare_.empty()) {
    block = std::move(spare_.back());
    spare_.pop_back();
    return block;
  }
  try {
    block.reserve(kBlockSize);
    ++blocksOut_;
  } catch (const std::bad_alloc&) {
  }
  return block;
}

void BackgroundBlake2b512::Hand() {
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(filling_));
  }
  filling_ = Block();
  changed_.notify_all();
}

void BackgroundBlake2b512::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return abandoned_ || finishing_ || !queued_.empty(); });
    if (abandoned_ || queued_.empty()) return;  // abandoned, or finishing with nothing left
    Block block = std::move(queued_.front());
    queued_.pop_front();
    hashing_ = true;
    lock.unlock();
    const bool hashed = hash_.Update(block);
    block.clear();
    lock.lock();
    hashing_ = false;
    hashFailed_ = hashFailed_ || !hashed;
    spare_.push_back(std::move(block));
    changed_.notify_all();
  }
}

std::optional<crypto::Blake2b512Digest> BackgroundBlake2b512::Finish() {
  if (thread_.joinable()) {
    try {
      if (!failed_ && !filling_.empty()) Hand();
    } catch (...) {
      failed_ = true;
    }
    {
      std::lock_guard lock(mutex_);
      if (failed_) abandoned_ = true;
      finishing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (failed_ || hashFailed_) return std::nullopt;
  return hash_.Finish();
}

}  // namespace install
