#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "install/job/job_failure.h"
#include "threads/task.h"

namespace install {

// What the installer window does for the install job. The window implements these; they are
// called on the UI thread only, and only while the window is alive.
class JobNotifications {
 public:
  // A stage percentage of the installation (50..94 during extraction, then 96 and 97).
  virtual void SetProgress(int percent) = 0;
  // The package transfer's expected total (0 while unknown) and received byte counts.
  virtual void OnDownloadProgress(std::int64_t total, std::int64_t received) = 0;
  // The installation has ended: show the finish page.
  virtual void ShowFinishPage() = 0;
  // The installation has ended without installing: tell the user and offer a way forward.
  virtual void OnInstallFailed(const JobFailure& failure) = 0;

 protected:
  ~JobNotifications() = default;
};

// Another way for the notifications to reach the window, called on the job's thread instead of
// posting one task per call. A window uses it to coalesce the download's many notifications;
// whatever it installs must deliver on the UI thread and keep the calls in order.
struct ProgressRoute {
  std::function<void(std::int64_t total, std::int64_t received)> download;
  std::function<void(int percent)> stage;
  std::function<void()> finish;
  std::function<void(const JobFailure&)> failed;
};

// Carries notifications from the job's thread to the window: every call posts a task to the UI
// thread and returns at once. The task checks `alive` (the window's weak flag,
// SupportWeakCallback::WeakFlag) on the UI thread, where the window is destroyed, so it does
// nothing once the window is gone. Copyable; holds no strong reference to the window.
//
// With a ProgressRoute, the calls it covers go through the route; those it leaves unset are
// still posted directly.
class WindowNotifier {
 public:
  WindowNotifier(JobNotifications* window, std::weak_ptr<const char> alive, int threadId = threads::kUiThreadId);
  WindowNotifier(JobNotifications* window, std::weak_ptr<const char> alive, ProgressRoute route,
                 int threadId = threads::kUiThreadId);

  void SetProgress(int percent) const;
  void OnDownloadProgress(std::int64_t total, std::int64_t received) const;
  void ShowFinishPage() const;
  void OnInstallFailed(const JobFailure& failure) const;

 private:
  void Post(std::function<void(JobNotifications&)> call) const;

  JobNotifications* window_;
  std::weak_ptr<const char> alive_;
  ProgressRoute route_;
  int threadId_;
};

}  // namespace install
