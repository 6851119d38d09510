/*
 * Decodes a batch of PNG images on one background thread and hands them over by key or in bulk. An
 * entry's state, guarded by one mutex, decides who does the decoding: whoever moves it out of
 * kQueued, the thread or a caller in Take. Decoding runs with the mutex released, so other entries
 * can be taken meanwhile.
 */
#include "toolkit/paint/image_prefetch.h"

#include <system_error>
#include <utility>

#include "toolkit/paint/image_cache.h"

namespace toolkit {

ImagePrefetch::ImagePrefetch(std::vector<Job> jobs) {
  entries_.reserve(jobs.size());
  for (Job& job : jobs) {
    entries_.push_back(Entry{std::move(job.key), std::move(job.bytes), std::move(job.target), State::kQueued, nullptr});
  }
  if (entries_.empty()) return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to spare: Take decodes each image when it is asked for, as without a prefetch.
  }
}

ImagePrefetch::~ImagePrefetch() {
  {
    // The scope ends before the join: Run needs this mutex to store its result and to see
    // stopping_, so joining while holding it would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  if (thread_.joinable()) thread_.join();
}

void ImagePrefetch::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (Entry& entry : entries_) {
    if (stopping_) return;
    if (entry.state != State::kQueued) continue;  // the caller took it first
    entry.state = State::kDecoding;
    // The inputs move to locals because the mutex is released next; from here on kDecoding alone
    // tells Take to wait.
    const std::string bytes = std::move(entry.bytes);
    SurfacePtr target = std::move(entry.target);
    lock.unlock();
    SurfacePtr image = DecodePngInto(bytes, std::move(target));
    lock.lock();
    entry.image = std::move(image);
    entry.state = State::kDone;
    decoded_.notify_all();
  }
}

std::vector<std::pair<std::string, SurfacePtr>> ImagePrefetch::TakeDecoded() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<std::string, SurfacePtr>> decoded;
  for (Entry& entry : entries_) {
    if (entry.state != State::kDone) continue;
    entry.state = State::kTaken;
    decoded.emplace_back(entry.key, std::move(entry.image));
  }
  return decoded;
}

std::optional<SurfacePtr> ImagePrefetch::Take(const std::string& key) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.key != key) continue;
    switch (entry.state) {
      case State::kTaken:
        return std::nullopt;
      case State::kQueued: {
        // Claimed before the mutex is released, so Run skips this entry and cannot read bytes that
        // have been moved away.
        entry.state = State::kTaken;
        const std::string bytes = std::move(entry.bytes);
        SurfacePtr target = std::move(entry.target);
        lock.unlock();
        return DecodePngInto(bytes, std::move(target));
      }
      case State::kDecoding:
        decoded_.wait(lock, [&entry] { return entry.state == State::kDone; });
        [[fallthrough]];
      case State::kDone:
        entry.state = State::kTaken;
        return std::move(entry.image);
    }
  }
  return std::nullopt;
}

}  // namespace toolkit
