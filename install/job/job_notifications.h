#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "install/job/job_failure.h"
#include "threads/task.h"
#include "threads/weak_ptr.h"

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

// The one route of the install job's notifications to the window, used by the installer, its
// tests and the benchmarks alike.
//
// The job calls it on its own thread; every call returns at once and reaches the window as a
// task on the window's thread (through `post`), where the window is looked up through its weak
// pointer: once the window is gone, nothing more reaches it. The route holds no strong reference
// to the window and never checks the weak pointer on the job's thread.
//
// What the window sees: the notifications in the order the job made them, except that download
// values are coalesced. They can come thousands of times a second and only the latest matters, so
// at most one reaches the window per interval (34 ms: never more than 30 in any second), and the
// latest always arrives: within an interval, or at once before the next other notification. A
// stage value, the finish page and the failure are never coalesced and never overtaken by a
// download value made before them.
//
// Copyable: the copies share one throttle (the job hands copies to its steps).
class WindowNotifier {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs a task on the window's thread after a delay (zero: behind what is already queued).
  // Thread-safe; a task it cannot deliver is dropped.
  using PostFunction = std::function<void(threads::Task task, std::chrono::milliseconds delay)>;

  static constexpr std::chrono::milliseconds kDownloadInterval{34};

  // Through the framework's task posting to `threadId` (the UI thread by default).
  static PostFunction PostToThread(int threadId = threads::kUiThreadId);

  explicit WindowNotifier(threads::WeakPtr<JobNotifications> window, PostFunction post = PostToThread(),
                          std::chrono::milliseconds interval = kDownloadInterval,
                          std::function<Clock::time_point()> now = &Clock::now);

  void SetProgress(int percent) const;
  void OnDownloadProgress(std::int64_t total, std::int64_t received) const;
  void ShowFinishPage() const;
  void OnInstallFailed(const JobFailure& failure) const;

 private:
  struct Route;
  // Posts `call` at once, behind a download value still pending.
  void PostInOrder(std::function<void(JobNotifications&)> call) const;

  std::shared_ptr<Route> route_;
};

}  // namespace install
