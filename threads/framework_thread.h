#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "threads/message_loop.h"

namespace threads {

// A named thread with its own message loop. Subclasses override the two hooks, which run on the
// thread itself: Init after the loop exists and before it runs (register the thread id there),
// Cleanup after the loop has ended (unregister there).
class FrameworkThread {
 public:
  FrameworkThread(std::string name, LoopKind kind);
  virtual ~FrameworkThread();
  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;

  // Starts a new OS thread and returns once its loop is about to run (Init has finished).
  // False when the thread could not be created.
  bool Start();
  // Runs the thread on the calling thread: loop, Init, run until quit, Cleanup. For the UI thread.
  void RunOnCurrentThread();
  // Asks the loop to quit (behind the task it is running and those already queued) and waits for
  // the thread to end, without a time limit. Safe to call when the thread never started.
  void Stop();

  bool started() const { return worker_.joinable(); }
  const std::string& name() const { return name_; }

 protected:
  virtual void Init() {}
  virtual void Cleanup() {}

 private:
  void RunLoop(class StartSignal* started);

  std::string name_;
  LoopKind kind_;
  std::mutex loopMutex_;
  std::shared_ptr<MessageLoop> loop_;  // exists while the thread runs
  std::thread worker_;
};

}  // namespace threads
