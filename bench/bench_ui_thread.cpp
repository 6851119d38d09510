/*
 * Counts install notifications on a task loop registered under the UI thread's id, so that work
 * posted to kUiThreadId arrives here. Progress values pass through a ProgressChannel to the sinks,
 * while finish and failure are posted as tasks of their own. The counters are atomic, so another
 * thread can read them while the loop runs.
 */
#include "bench/bench_ui_thread.h"

#include <utility>

#include "toolkit/thread/task.h"
#include "toolkit/thread/thread_registry.h"

namespace bench {

BenchUiThread::BenchUiThread() : FrameworkThread("Bench UI Thread", toolkit::LoopKind::kTask) {}

BenchUiThread::~BenchUiThread() { Stop(); }

void BenchUiThread::Init() { toolkit::RegisterCurrentThread(toolkit::kUiThreadId); }

void BenchUiThread::Cleanup() { toolkit::UnregisterCurrentThread(); }

// Each call makes a new channel. The route's lambdas share ownership of it, but the sinks and
// posted tasks hold a bare this, so the object must outlive them.
install::WindowNotifier BenchUiThread::Notifier() {
  ui::ProgressChannel::Sinks sinks;
  sinks.download = [this](std::int64_t total, std::int64_t done) { OnDownloadProgress(total, done); };
  sinks.stage = [this](int percent) { SetProgress(percent); };
  channel_ = std::make_shared<ui::ProgressChannel>(
      [](std::function<void()> task, std::chrono::milliseconds delay) {
        toolkit::PostDelayedTask(toolkit::kUiThreadId, std::move(task), delay);
      },
      std::move(sinks));
  install::ProgressRoute route;
  route.download = [channel = channel_](std::int64_t total, std::int64_t done) { channel->Download(total, done); };
  route.stage = [channel = channel_](int percent) { channel->Stage(percent); };
  route.finish = [this] { toolkit::PostTask(toolkit::kUiThreadId, [this] { ShowFinishPage(); }); };
  route.failed = [this](const install::JobFailure& failure) {
    // The failure is captured by value because the reference need not outlast this call, and the
    // task runs later.
    toolkit::PostTask(toolkit::kUiThreadId, [this, failure] { OnInstallFailed(failure); });
  };
  return install::WindowNotifier(this, alive_, std::move(route));
}

void BenchUiThread::SetProgress(int) { ++stageUpdates_; }

void BenchUiThread::OnDownloadProgress(std::int64_t, std::int64_t) { ++downloadUpdates_; }

void BenchUiThread::ShowFinishPage() { finishShown_ = true; }

void BenchUiThread::OnInstallFailed(const install::JobFailure&) { failed_ = true; }

}  // namespace bench
