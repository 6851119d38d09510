#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/paint/cairo_ptr.h"

namespace toolkit {

// PNG images decoded ahead of their first use on a thread of its own, so that a window's first
// paint, which needs them all at once, finds them ready. The bytes are read by the caller (skin
// sources are read on the UI thread only); the thread only decodes. Take hands one image over:
// at once when it is decoded, after a wait while it is being decoded, and decoded by the caller
// itself when the thread has not reached it yet, so a caller never waits for images queued
// before the one it needs.
class ImagePrefetch {
 public:
  struct Job {
    std::string key;
    std::string bytes;
    SurfacePtr target;  // where the image is decoded to when set (its size and format), else a new image
  };

  // Starts decoding the jobs in order. Without a thread (none could be started) every Take
  // decodes on the caller's thread.
  explicit ImagePrefetch(std::vector<Job> jobs);
  // Lets the thread finish the image in hand and drops the rest.
  ~ImagePrefetch();
  ImagePrefetch(const ImagePrefetch&) = delete;
  ImagePrefetch& operator=(const ImagePrefetch&) = delete;

  // Nothing when `key` was not queued or has been taken already; else the image, which is null
  // when the bytes are not a valid PNG.
  std::optional<SurfacePtr> Take(const std::string& key);
  // Every image decoded and not taken yet, with its key; they count as taken.
  std::vector<std::pair<std::string, SurfacePtr>> TakeDecoded();

 private:
  enum class State { kQueued, kDecoding, kDone, kTaken };
  struct Entry {
    std::string key;
    std::string bytes;
    SurfacePtr target;
    State state = State::kQueued;
    SurfacePtr image;
  };

  void Run();

  std::mutex mutex_;
  std::condition_variable decoded_;
  std::vector<Entry> entries_;  // never resized once the thread runs
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything it uses exists
};

}  // namespace toolkit
