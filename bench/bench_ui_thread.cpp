#include "bench/bench_ui_thread.h"

#include <utility>

#include "threads/task.h"
#include "threads/thread_registry.h"

namespace bench {

BenchUiThread::BenchUiThread() : FrameworkThread("Bench UI Thread", threads::LoopKind::kTask) {}

BenchUiThread::~BenchUiThread() { Stop(); }

void BenchUiThread::Init() { threads::RegisterCurrentThread(threads::kUiThreadId); }

void BenchUiThread::Cleanup() { threads::UnregisterCurrentThread(); }

install::WindowNotifier BenchUiThread::Notifier() {
  ui::ProgressChannel::Sinks sinks;
  sinks.download = [this](std::int64_t total, std::int64_t done) { OnDownloadProgress(total, done); };
  sinks.stage = [this](int percent) { SetProgress(percent); };
  channel_ = std::make_shared<ui::ProgressChannel>(
      [](std::function<void()> task, std::chrono::milliseconds delay) {
        threads::PostDelayedTask(threads::kUiThreadId, std::move(task), delay);
      },
      std::move(sinks));
  install::ProgressRoute route;
  route.download = [channel = channel_](std::int64_t total, std::int64_t done) { channel->Download(total, done); };
  route.stage = [channel = channel_](int percent) { channel->Stage(percent); };
  route.finish = [this] { threads::PostTask(threads::kUiThreadId, [this] { ShowFinishPage(); }); };
  route.failed = [this](const install::JobFailure& failure) {
    threads::PostTask(threads::kUiThreadId, [this, failure] { OnInstallFailed(failure); });
  };
  return install::WindowNotifier(this, alive_, std::move(route));
}

void BenchUiThread::SetProgress(int) { ++stageUpdates_; }

void BenchUiThread::OnDownloadProgress(std::int64_t, std::int64_t) { ++downloadUpdates_; }

void BenchUiThread::ShowFinishPage() { finishShown_ = true; }

void BenchUiThread::OnInstallFailed(const install::JobFailure&) { failed_ = true; }

}  // namespace bench
