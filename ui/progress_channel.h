#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ui {

// Carries the install job's progress from the worker to the UI thread.
//
// Download notifications can arrive thousands of times a second; only the latest one matters.
// They are coalesced so that at most one reaches the UI thread per interval (34 ms: never more
// than 30 in any second), and the latest value always arrives. Stage values are never coalesced and keep their order
// relative to the download values: a stage value first delivers a download value still pending,
// so a late download value can never overwrite a later stage.
// Held through std::shared_ptr: the worker may still report after the window is gone, and the
// posted tasks keep the channel alive while they are queued.
class ProgressChannel : public std::enable_shared_from_this<ProgressChannel> {
 public:
  using Clock = std::chrono::steady_clock;
  // Posts a task to the UI thread, after the given delay.
  using PostFunction = std::function<void(std::function<void()> task, std::chrono::milliseconds delay)>;
  struct Sinks {
    std::function<void(std::int64_t total, std::int64_t done)> download;  // run on the UI thread
    std::function<void(int percent)> stage;                               // run on the UI thread
  };

  ProgressChannel(PostFunction post, Sinks sinks, std::chrono::milliseconds interval = std::chrono::milliseconds(34),
                  std::function<Clock::time_point()> now = &Clock::now);

  // Worker side.
  void Download(std::int64_t total, std::int64_t done);
  void Stage(int percent);

 private:
  struct Pending {
    std::int64_t total;
    std::int64_t done;
  };
  void DeliverPendingDownload();  // UI side

  PostFunction post_;
  Sinks sinks_;
  std::chrono::milliseconds interval_;
  std::function<Clock::time_point()> now_;

  std::mutex mutex_;
  std::optional<Pending> pending_;
  bool deliveryPosted_ = false;
  std::optional<Clock::time_point> lastDelivery_;
};

}  // namespace ui
