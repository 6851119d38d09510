#include "install/job/job_notifications.h"

#include <utility>

#include "threads/thread_registry.h"

namespace install {

WindowNotifier::WindowNotifier(JobNotifications* window, std::weak_ptr<const char> alive, int threadId)
    : window_(window), alive_(std::move(alive)), threadId_(threadId) {}

WindowNotifier::WindowNotifier(JobNotifications* window, std::weak_ptr<const char> alive, ProgressRoute route,
                               int threadId)
    : window_(window), alive_(std::move(alive)), route_(std::move(route)), threadId_(threadId) {}

void WindowNotifier::SetProgress(int percent) const {
  if (route_.stage) {
    route_.stage(percent);
    return;
  }
  Post([percent](JobNotifications& window) { window.SetProgress(percent); });
}

void WindowNotifier::OnDownloadProgress(std::int64_t total, std::int64_t received) const {
  if (route_.download) {
    route_.download(total, received);
    return;
  }
  Post([total, received](JobNotifications& window) { window.OnDownloadProgress(total, received); });
}

void WindowNotifier::ShowFinishPage() const {
  if (route_.finish) {
    route_.finish();
    return;
  }
  Post([](JobNotifications& window) { window.ShowFinishPage(); });
}

void WindowNotifier::OnInstallFailed(const JobFailure& failure) const {
  if (route_.failed) {
    route_.failed(failure);
    return;
  }
  Post([failure](JobNotifications& window) { window.OnInstallFailed(failure); });
}

void WindowNotifier::Post(std::function<void(JobNotifications&)> call) const {
  if (window_ == nullptr) return;
  threads::PostTask(threadId_, [window = window_, alive = alive_, call = std::move(call)] {
    // Checked where the window lives and dies, so it cannot go away while the call runs.
    if (alive.lock()) call(*window);
  });
}

}  // namespace install
