#pragma once

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "install/job/install_job.h"
#include "threads/framework_thread.h"
#include "threads/thread_registry.h"
#include "threads/weak_callback.h"

namespace jobtest {

// A log several threads append to.
struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;
  void Add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// The window's side: records each notification, and on which thread it arrived.
class RecordingWindow final : public install::JobNotifications, public threads::SupportWeakCallback {
 public:
  explicit RecordingWindow(Log& log) : log_(log) {}
  void SetProgress(int percent) override { Add("progress " + std::to_string(percent)); }
  void OnDownloadProgress(std::int64_t total, std::int64_t received) override {
    Add("download " + std::to_string(total) + " " + std::to_string(received));
  }
  void ShowFinishPage() override { Add("finish"); }
  void OnInstallFailed(const install::JobFailure& failure) override {
    lastFailure = failure;
    Add("failed");
  }

  install::JobFailure lastFailure;  // read once the UI thread is drained

 private:
  void Add(std::string line) { log_.Add(threads::IsOnThread(threads::kUiThreadId) ? line : line + " (wrong thread)"); }
  Log& log_;
};

class UiThread : public threads::FrameworkThread {
 public:
  UiThread() : FrameworkThread("test ui", threads::LoopKind::kTask) {}
  ~UiThread() override { Stop(); }

 protected:
  void Init() override { threads::RegisterCurrentThread(threads::kUiThreadId); }
  void Cleanup() override { threads::UnregisterCurrentThread(); }
};

// Waits until everything posted to the UI thread so far has run.
inline void DrainUiThread() {
  std::promise<void> drained;
  threads::PostTask(threads::kUiThreadId, [&drained] { drained.set_value(); });
  drained.get_future().wait();
}

}  // namespace jobtest
