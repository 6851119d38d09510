#include "threads/message_loop.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace threads {

// A delayed task and the timeout that will queue it.
struct MessageLoop::Delayed {
  MessageLoop* loop;
  GSource* source;
  Task task;
};

MessageLoop::MessageLoop(LoopKind kind)
    : kind_(kind),
      context_(kind == LoopKind::kUi ? g_main_context_ref(g_main_context_default()) : g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {}

MessageLoop::~MessageLoop() {
  std::deque<Task> dropped;
  std::vector<GSource*> sources;
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    dropped.swap(queue_);
    if (pendingSource_ != nullptr) sources.push_back(std::exchange(pendingSource_, nullptr));
    sources.insert(sources.end(), delayedSources_.begin(), delayedSources_.end());
    delayedSources_.clear();
  }
  // Outside the lock: a task's captures may post while they are destroyed.
  dropped.clear();
  for (GSource* source : sources) {
    g_source_destroy(source);  // frees a delayed task's holder, with its task
    g_source_unref(source);
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

bool MessageLoop::PostTask(Task task) {
  std::lock_guard lock(mutex_);
  if (!accepting_) return false;
  queue_.push_back(std::move(task));
  if (pendingSource_ != nullptr) return true;
  // One idle source drains the queue in FIFO order; the order of tasks never depends on how
  // GLib orders its sources.
  pendingSource_ = g_idle_source_new();
  g_source_set_priority(pendingSource_, G_PRIORITY_DEFAULT);
  g_source_set_callback(pendingSource_, &MessageLoop::DispatchPending, this, nullptr);
  g_source_attach(pendingSource_, context_);
  return true;
}

int MessageLoop::DispatchPending(void* data) {
  auto* self = static_cast<MessageLoop*>(data);
  // Run only what was queued before this dispatch started, so that a task posting further tasks
  // lets GLib handle window events in between.
  std::deque<Task> batch;
  GSource* source = nullptr;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->queue_);
    source = std::exchange(self->pendingSource_, nullptr);
  }
  g_source_unref(source);  // GLib holds its own reference while it dispatches
  while (!batch.empty()) {
    Task task = std::move(batch.front());
    batch.pop_front();
    {
      std::lock_guard lock(self->mutex_);
      if (!self->accepting_) break;  // a quit ran: the rest is dropped
    }
    if (task) task();
  }
  return G_SOURCE_REMOVE;
}

int MessageLoop::DispatchDelayed(void* data) {
  auto* delayed = static_cast<Delayed*>(data);
  MessageLoop* self = delayed->loop;
  {
    std::lock_guard lock(self->mutex_);
    auto& sources = self->delayedSources_;
    sources.erase(std::remove(sources.begin(), sources.end(), delayed->source), sources.end());
  }
  g_source_unref(delayed->source);
  self->PostTask(std::move(delayed->task));
  return G_SOURCE_REMOVE;
}

bool MessageLoop::PostDelayedTask(Task task, std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return PostTask(std::move(task));
  std::lock_guard lock(mutex_);
  if (!accepting_) return false;
  GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
  g_source_set_callback(source, &MessageLoop::DispatchDelayed, new Delayed{this, source, std::move(task)},
                        [](gpointer p) { delete static_cast<Delayed*>(p); });
  delayedSources_.push_back(source);
  g_source_attach(source, context_);
  return true;
}

void MessageLoop::PostQuit() {
  PostTask([this] {
    std::deque<Task> dropped;
    {
      std::lock_guard lock(mutex_);
      accepting_ = false;
      dropped.swap(queue_);
    }
    g_main_loop_quit(loop_);
  });
}

void MessageLoop::Run() {
  g_main_context_push_thread_default(context_);
  g_main_loop_run(loop_);
  g_main_context_pop_thread_default(context_);
}

}  // namespace threads
