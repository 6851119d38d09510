#include "app/main_thread.h"

#include <utility>

#include "threads/thread_registry.h"

namespace app {

MainThread::MainThread(std::unique_ptr<UiSession> session)
    : FrameworkThread("MainThread", threads::LoopKind::kUi), session_(std::move(session)) {}

MainThread::~MainThread() = default;

void MainThread::Init() {
  threads::RegisterCurrentThread(threads::kUiThreadId);
  // libcurl is loaded and set up by the first transfer, whichever thread makes it (see
  // net::InitHttpGlobally): nothing on the way to the window's first frame waits for it.
  misc_ = std::make_unique<MiscThread>();
  if (!misc_->Start()) misc_.reset();  // without a worker the install job is simply dropped
  if (session_) session_->Start();
}

void MainThread::Cleanup() {
  if (session_) session_->Stop();
  if (misc_) {
    misc_->Stop();  // the quit request queues behind a running install job
    misc_.reset();
  }
  threads::UnregisterCurrentThread();
}

}  // namespace app
