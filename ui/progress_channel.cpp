/*
 * Hands progress from the worker to the UI thread through posted tasks. Download overwrites one
 * pending value under the mutex and posts a delivery only when none is outstanding; the delivery
 * takes that value and calls the sink after releasing the lock.
 */
#include "ui/progress_channel.h"

#include <utility>

namespace ui {

ProgressChannel::ProgressChannel(PostFunction post, Sinks sinks, std::chrono::milliseconds interval,
                                 std::function<Clock::time_point()> now)
    : post_(std::move(post)), sinks_(std::move(sinks)), interval_(interval), now_(std::move(now)) {}

void ProgressChannel::Download(std::int64_t total, std::int64_t done) {
  std::chrono::milliseconds delay(0);
  {
    std::lock_guard lock(mutex_);
    pending_ = Pending{total, done};
    if (deliveryPosted_) return;  // the delivery already on its way will carry this value
    deliveryPosted_ = true;
    if (lastDelivery_) {
      // If the last delivery was 10 ms ago and the interval is 34 ms, the task waits another 24
      // ms.
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - *lastDelivery_);
      if (since < interval_) delay = interval_ - since;
    }
  }
  post_([self = shared_from_this()] { self->DeliverPendingDownload(); }, delay);
}

void ProgressChannel::DeliverPendingDownload() {
  std::optional<Pending> value;
  {
    std::lock_guard lock(mutex_);
    // The swap empties pending_, so a queued delivery whose value a stage has already taken finds
    // nothing and calls no sink.
    value.swap(pending_);
    deliveryPosted_ = false;
    if (value) lastDelivery_ = now_();
  }
  if (value && sinks_.download) sinks_.download(value->total, value->done);
}

void ProgressChannel::Stage(int percent) {
  post_(
      [self = shared_from_this(), percent] {
        self->DeliverPendingDownload();
        if (self->sinks_.stage) self->sinks_.stage(percent);
      },
      std::chrono::milliseconds(0));
}

}  // namespace ui
