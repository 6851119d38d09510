#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "install/job/install_job.h"
#include "threads/framework_thread.h"
#include "threads/thread_registry.h"
#include "threads/weak_ptr.h"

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

// The window's side: records each notification, and on which thread it arrived. Like the
// installer's window it lives on the UI thread: destroy it there (DestroyOnUiThread).
class RecordingWindow final : public install::JobNotifications {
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

  // The job's route to this window, as the installer's window makes it.
  install::WindowNotifier Notifier() { return install::WindowNotifier(weakFactory_.GetWeakPtr()); }

  install::JobFailure lastFailure;  // read once the UI thread is drained

 private:
  void Add(std::string line) { log_.Add(threads::IsOnThread(threads::kUiThreadId) ? line : line + " (wrong thread)"); }
  Log& log_;
  threads::WeakPtrFactory<RecordingWindow> weakFactory_{this};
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
  if (!threads::PostTask(threads::kUiThreadId, [&drained] { drained.set_value(); })) return;
  drained.get_future().wait();
}

// Destroys `window` on the UI thread, where its notifications are checked, and waits for it (a
// coalesced download value may still be on its way there).
template <typename T>
void DestroyOnUiThread(std::unique_ptr<T>& window) {
  std::promise<void> done;
  if (!threads::PostTask(threads::kUiThreadId, [&] {
        window.reset();
        done.set_value();
      })) {
    window.reset();  // no UI thread: nothing can be checking it
    return;
  }
  done.get_future().wait();
}

// The notifications apart from the download values, which the route coalesces.
inline std::vector<std::string> WithoutDownloads(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.rfind("download ", 0) != 0) out.push_back(line);
  }
  return out;
}

// The last download value, if every download value came before the first other notification;
// "<out of order>" otherwise, "<none>" without any.
inline std::string LastDownloadBeforeTheRest(const std::vector<std::string>& lines) {
  std::string last = "<none>";
  bool restStarted = false;
  for (const std::string& line : lines) {
    if (line.rfind("download ", 0) != 0) {
      restStarted = true;
    } else if (restStarted) {
      return "<out of order>";
    } else {
      last = line;
    }
  }
  return last;
}

}  // namespace jobtest
