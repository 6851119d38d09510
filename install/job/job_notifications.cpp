#include "install/job/job_notifications.h"

#include <mutex>
#include <optional>
#include <utility>

#include "threads/thread_registry.h"

namespace install {

// The state the notifier's copies and their tasks share: the window's weak pointer, how to reach
// its thread, and the throttle of the download values.
struct WindowNotifier::Route {
  struct Pending {
    std::int64_t total;
    std::int64_t received;
  };

  threads::WeakPtr<JobNotifications> window;  // checked on the window's thread only
  PostFunction post;
  std::chrono::milliseconds interval;
  std::function<Clock::time_point()> now;

  std::mutex mutex;
  std::optional<Pending> pending;  // the latest download value not yet delivered
  bool deliveryPosted = false;     // a task that will deliver `pending` is on its way
  std::optional<Clock::time_point> lastDelivery;

  // On the window's thread: delivers the pending download value, if any.
  void DeliverPending() {
    std::optional<Pending> value;
    {
      std::lock_guard lock(mutex);
      value.swap(pending);
      deliveryPosted = false;
      if (value) lastDelivery = now();
    }
    if (!value) return;
    if (JobNotifications* target = window.get()) target->OnDownloadProgress(value->total, value->received);
  }
};

WindowNotifier::PostFunction WindowNotifier::PostToThread(int threadId) {
  return [threadId](threads::Task task, std::chrono::milliseconds delay) {
    threads::PostDelayedTask(threadId, std::move(task), delay);
  };
}

WindowNotifier::WindowNotifier(threads::WeakPtr<JobNotifications> window, PostFunction post,
                               std::chrono::milliseconds interval, std::function<Clock::time_point()> now)
    : route_(std::make_shared<Route>()) {
  route_->window = std::move(window);
  route_->post = std::move(post);
  route_->interval = interval;
  route_->now = std::move(now);
}

void WindowNotifier::OnDownloadProgress(std::int64_t total, std::int64_t received) const {
  std::chrono::milliseconds delay(0);
  {
    std::lock_guard lock(route_->mutex);
    route_->pending = Route::Pending{total, received};
    if (route_->deliveryPosted) return;  // the delivery already on its way carries this value
    route_->deliveryPosted = true;
    if (route_->lastDelivery) {
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(route_->now() - *route_->lastDelivery);
      if (since < route_->interval) delay = route_->interval - since;
    }
  }
  if (route_->post) route_->post([route = route_] { route->DeliverPending(); }, delay);
}

void WindowNotifier::SetProgress(int percent) const {
  PostInOrder([percent](JobNotifications& window) { window.SetProgress(percent); });
}

void WindowNotifier::ShowFinishPage() const {
  PostInOrder([](JobNotifications& window) { window.ShowFinishPage(); });
}

void WindowNotifier::OnInstallFailed(const JobFailure& failure) const {
  PostInOrder([failure](JobNotifications& window) { window.OnInstallFailed(failure); });
}

void WindowNotifier::PostInOrder(std::function<void(JobNotifications&)> call) const {
  if (!route_->post) return;
  route_->post(
      [route = route_, call = std::move(call)] {
        // A download value made before this call is shown before it, never after.
        route->DeliverPending();
        if (JobNotifications* target = route->window.get()) call(*target);
      },
      std::chrono::milliseconds(0));
}

}  // namespace install
