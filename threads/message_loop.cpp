#include "threads/message_loop.h"

#include <glib.h>

#include <utility>

namespace threads {

// State shared with GLib callbacks. Sources attached to the default context may still fire after
// the loop object is gone (GTK iterates that context too); they hold only a weak reference.
struct MessageLoop::Shared {
  std::mutex mutex;
  std::deque<Task> queue;
  bool dispatchScheduled = false;
  bool accepting = true;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
};

namespace {

using WeakShared = std::weak_ptr<MessageLoop::Shared>;

struct DelayedHolder {
  WeakShared shared;
  Task task;
};

}  // namespace

MessageLoop::MessageLoop(LoopKind kind)
    : kind_(kind),
      context_(kind == LoopKind::kUi ? g_main_context_ref(g_main_context_default()) : g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      shared_(std::make_shared<Shared>()) {
  shared_->context = context_;
  shared_->loop = loop_;
}

MessageLoop::~MessageLoop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->accepting = false;
    shared_->queue.clear();
  }
  shared_.reset();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

bool MessageLoop::Enqueue(const std::shared_ptr<Shared>& shared, Task task) {
  std::unique_lock lock(shared->mutex);
  if (!shared->accepting) return false;
  shared->queue.push_back(std::move(task));
  if (shared->dispatchScheduled) return true;
  shared->dispatchScheduled = true;
  lock.unlock();
  // One idle source drains the queue in FIFO order; the order of tasks never depends on how
  // GLib orders its sources.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &MessageLoop::DispatchPending, new WeakShared(shared),
                        [](gpointer p) { delete static_cast<WeakShared*>(p); });
  g_source_attach(source, shared->context);
  g_source_unref(source);
  return true;
}

bool MessageLoop::PostTask(Task task) { return Enqueue(shared_, std::move(task)); }

int MessageLoop::DispatchPending(void* data) {
  std::shared_ptr<Shared> shared = static_cast<WeakShared*>(data)->lock();
  if (!shared) return G_SOURCE_REMOVE;
  // Run only what was queued before this dispatch started, so that a task posting further tasks
  // lets GLib handle window events in between.
  std::deque<Task> batch;
  {
    std::lock_guard lock(shared->mutex);
    batch.swap(shared->queue);
    shared->dispatchScheduled = false;
  }
  while (!batch.empty()) {
    Task task = std::move(batch.front());
    batch.pop_front();
    {
      std::lock_guard lock(shared->mutex);
      if (!shared->accepting) return G_SOURCE_REMOVE;  // a quit ran: the rest is dropped
    }
    if (task) task();
  }
  return G_SOURCE_REMOVE;
}

int MessageLoop::DispatchDelayed(void* data) {
  auto* holder = static_cast<DelayedHolder*>(data);
  if (std::shared_ptr<Shared> shared = holder->shared.lock()) {
    Enqueue(shared, std::move(holder->task));
  }
  return G_SOURCE_REMOVE;
}

bool MessageLoop::PostDelayedTask(Task task, std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return PostTask(std::move(task));
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->accepting) return false;
  }
  GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
  g_source_set_callback(source, &MessageLoop::DispatchDelayed, new DelayedHolder{shared_, std::move(task)},
                        [](gpointer p) { delete static_cast<DelayedHolder*>(p); });
  g_source_attach(source, context_);
  g_source_unref(source);
  return true;
}

void MessageLoop::PostQuit() {
  WeakShared weak = shared_;
  PostTask([weak] {
    if (std::shared_ptr<Shared> shared = weak.lock()) {
      {
        std::lock_guard lock(shared->mutex);
        shared->accepting = false;
        shared->queue.clear();
      }
      g_main_loop_quit(shared->loop);
    }
  });
}

void MessageLoop::Run() {
  g_main_context_push_thread_default(context_);
  g_main_loop_run(loop_);
  g_main_context_pop_thread_default(context_);
}

}  // namespace threads
