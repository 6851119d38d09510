#include "install/job/job_notifications.h"

#include <utility>

#include "toolkit/thread/thread_registry.h"

namespace install {

WindowNotifier::WindowNotifier(JobNotifications* window, std::weak_ptr<const char> alive, int threadId)
    : window_(window), alive_(std::move(alive)), threadId_(threadId) {}

void WindowNotifier::SetProgress(int percent) const {
  Post([percent](JobNotifications& window) { window.SetProgress(percent); });
}

void WindowNotifier::OnDownloadProgress(std::int64_t total, std::int64_t received) const {
  Post([total, received](JobNotifications& window) { window.OnDownloadProgress(total, received); });
}

void WindowNotifier::ShowFinishPage() const {
  Post([](JobNotifications& window) { window.ShowFinishPage(); });
}

void WindowNotifier::Post(std::function<void(JobNotifications&)> call) const {
  if (window_ == nullptr) return;
  toolkit::PostTask(threadId_, [window = window_, alive = alive_, call = std::move(call)] {
    // Checked where the window lives and dies, so it cannot go away while the call runs.
    if (alive.lock()) call(*window);
  });
}

}  // namespace install
