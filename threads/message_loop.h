#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "threads/task.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GSource GSource;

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
// it. Tasks still queued when the loop has quit are dropped, never run, and so are delayed tasks
// not yet due when the loop is destroyed: the loop removes the GLib sources it attached, so none
// of them fires afterwards (GTK iterates the default context after the UI loop is gone too).
//
// Thread rule: created, run and destroyed on one thread; posting is thread-safe while the loop
// exists (the thread registry and FrameworkThread make sure nobody posts to a loop being destroyed).
class MessageLoop {
 public:
  explicit MessageLoop(LoopKind kind);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Thread-safe. False once the loop no longer accepts tasks (it has quit).
  bool PostTask(Task task);
  bool PostDelayedTask(Task task, std::chrono::milliseconds delay);
  // Thread-safe. Queues the end of the loop behind every task posted so far.
  void PostQuit();

  // Runs the loop on the calling thread until a quit request has run.
  void Run();

  LoopKind kind() const { return kind_; }

 private:
  struct Delayed;
  static int DispatchPending(void* loop);
  static int DispatchDelayed(void* delayed);

  LoopKind kind_;
  GMainContext* context_;
  GMainLoop* loop_;

  std::mutex mutex_;
  std::deque<Task> queue_;
  bool accepting_ = true;
  GSource* pendingSource_ = nullptr;      // the idle source that drains queue_, while one is attached
  std::vector<GSource*> delayedSources_;  // the timeouts of delayed tasks not yet due
};

}  // namespace threads
