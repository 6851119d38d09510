#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "threads/task.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace threads {

enum class LoopKind {
  kUi,    // the process's default GLib context: also pumps window-system events
  kTask,  // a private GLib context: posted tasks only
};

// A GLib main loop with a FIFO task queue.
//
// Guarantees: posting never runs a task inline; tasks posted to one loop run in post order; a
// delayed task becomes due no earlier than its delay and then queues behind what is already
// queued; a quit request is itself a queued task, so it runs only after everything posted before
// it. Tasks still queued when the loop has quit are dropped, never run.
class MessageLoop {
 public:
  explicit MessageLoop(LoopKind kind);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Thread-safe. False once the loop no longer accepts tasks (it has quit or is gone).
  bool PostTask(Task task);
  bool PostDelayedTask(Task task, std::chrono::milliseconds delay);
  // Thread-safe. Queues the end of the loop behind every task posted so far.
  void PostQuit();

  // Runs the loop on the calling thread until a quit request has run.
  void Run();

  LoopKind kind() const { return kind_; }

 public:
  struct Shared;

 private:
  static bool Enqueue(const std::shared_ptr<Shared>& shared, Task task);
  static int DispatchPending(void* shared);
  static int DispatchDelayed(void* data);

  LoopKind kind_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace threads
