/*
 * Tallies job notifications in atomics, so that another thread can read the totals while this loop
 * is still receiving.
 */
#include "bench/bench_ui_thread.h"

#include <utility>

#include "threads/thread_registry.h"

namespace bench {

BenchUiThread::BenchUiThread() : FrameworkThread("Bench UI Thread", threads::LoopKind::kTask) {}

// Stops the loop while the counters and the weak factory still exist: members are destroyed before
// the base class.
BenchUiThread::~BenchUiThread() { Stop(); }

void BenchUiThread::Init() { threads::RegisterCurrentThread(threads::kUiThreadId); }

void BenchUiThread::Cleanup() { threads::UnregisterCurrentThread(); }

install::WindowNotifier BenchUiThread::Notifier() { return install::WindowNotifier(weakFactory_.GetWeakPtr()); }

void BenchUiThread::SetProgress(int) { ++stageUpdates_; }

void BenchUiThread::OnDownloadProgress(std::int64_t, std::int64_t) { ++downloadUpdates_; }

void BenchUiThread::ShowFinishPage() { finishShown_ = true; }

void BenchUiThread::OnInstallFailed(const install::JobFailure&) { failed_ = true; }

}  // namespace bench
