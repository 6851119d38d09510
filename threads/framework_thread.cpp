#include "threads/framework_thread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include "threads/thread_registry.h"

namespace threads {

class StartSignal {
 public:
  void Notify() {
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

FrameworkThread::FrameworkThread(std::string name, LoopKind kind) : name_(std::move(name)), kind_(kind) {}

FrameworkThread::~FrameworkThread() { Stop(); }

void FrameworkThread::RunLoop(StartSignal* started) {
  auto loop = std::make_shared<MessageLoop>(kind_);
  {
    std::lock_guard lock(loopMutex_);
    loop_ = loop;
  }
  detail::SetCurrentLoop(loop.get());
  Init();
  if (started != nullptr) started->Notify();
  loop->Run();
  Cleanup();
  UnregisterCurrentThread();  // in case Cleanup did not
  detail::SetCurrentLoop(nullptr);
  std::lock_guard lock(loopMutex_);
  loop_.reset();
}

bool FrameworkThread::Start() {
  if (worker_.joinable()) return false;
  StartSignal started;
  try {
    worker_ = std::thread([this, &started] { RunLoop(&started); });
  } catch (const std::system_error&) {
    return false;
  }
  started.Wait();
  return true;
}

void FrameworkThread::RunOnCurrentThread() { RunLoop(nullptr); }

void FrameworkThread::Stop() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(loopMutex_);
    if (loop_) loop_->PostQuit();
  }
  worker_.join();
}

}  // namespace threads
