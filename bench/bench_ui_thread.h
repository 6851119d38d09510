#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "install/job/job_notifications.h"
#include "threads/framework_thread.h"
#include "ui/progress_channel.h"

namespace bench {

// Stands in for the installer's UI thread where no window is measured: a task loop registered as
// thread id 0 that receives the install job's notifications the way the window does, through a
// ui::ProgressChannel, and only counts them.
class BenchUiThread final : public threads::FrameworkThread, public install::JobNotifications {
 public:
  BenchUiThread();
  ~BenchUiThread() override;

  // The notifier the window would hand to the job: download values coalesced by the channel,
  // stage values and the finish page queued behind them. Call after Start().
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
  std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
  std::shared_ptr<ui::ProgressChannel> channel_;
  std::atomic<long> downloadUpdates_{0};
  std::atomic<long> stageUpdates_{0};
  std::atomic<bool> finishShown_{false};
  std::atomic<bool> failed_{false};
};

}  // namespace bench
