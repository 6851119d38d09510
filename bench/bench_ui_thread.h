#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "install/job/job_notifications.h"
#include "threads/framework_thread.h"
#include "threads/weak_ptr.h"

namespace bench {

// Stands in for the installer's UI thread where no window is measured: a task loop registered as
// thread id 0 that receives the install job's notifications the way the window does, through the
// job's one route to the window (install::WindowNotifier), and only counts them.
class BenchUiThread final : public threads::FrameworkThread, public install::JobNotifications {
 public:
  BenchUiThread();
  ~BenchUiThread() override;

  // The notifier the window would hand to the job: download values coalesced, stage values and
  // the finish page queued behind them.
  install::WindowNotifier Notifier();

  // install::JobNotifications, run on this thread.
  void SetProgress(int percent) override;
  void OnDownloadProgress(std::int64_t total, std::int64_t received) override;
  void ShowFinishPage() override;
  void OnInstallFailed(const install::JobFailure& failure) override;

  long downloadUpdates() const { return downloadUpdates_.load(); }
  long stageUpdates() const { return stageUpdates_.load(); }
  bool finishShown() const { return finishShown_.load(); }
  bool failed() const { return failed_.load(); }

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  std::atomic<long> downloadUpdates_{0};
  std::atomic<long> stageUpdates_{0};
  std::atomic<bool> finishShown_{false};
  std::atomic<bool> failed_{false};
  threads::WeakPtrFactory<BenchUiThread> weakFactory_{this};  // last: see threads/weak_ptr.h
};

}  // namespace bench
