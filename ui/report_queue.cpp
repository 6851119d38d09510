#include "ui/report_queue.h"

#include <utility>

namespace ui {

ReportQueue::ReportQueue(SendFunction send, std::chrono::milliseconds drainLimit)
    : state_(std::make_shared<State>()), drainLimit_(drainLimit) {
  state_->send = std::move(send);
  thread_ = std::thread([state = state_] { Run(state); });
}

ReportQueue::~ReportQueue() {
  const auto deadline = std::chrono::steady_clock::now() + drainLimit_;
  bool drained = false;
  {
    std::unique_lock lock(state_->mutex);
    state_->closing = true;
    state_->changed.notify_all();
    drained = state_->changed.wait_until(lock, deadline, [&] { return !state_->sending && state_->items.empty(); });
    state_->items.clear();
  }
  state_->changed.notify_all();
  if (drained) {
    thread_.join();
  } else {
    // A statistics endpoint that does not answer never holds the installer's end up for long.
    thread_.detach();
  }
}

void ReportQueue::Send(product::InstallContextPtr context, std::string node, std::string fathernode,
                       std::function<void()> then) {
  std::lock_guard lock(state_->mutex);
  state_->items.push_back({std::move(context), std::move(node), std::move(fathernode), std::move(then)});
  state_->changed.notify_all();
}

void ReportQueue::Run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (state->closing && state->items.empty()) return;
    if (state->items.empty()) {
      state->changed.wait(lock);
      continue;
    }
    Item item = std::move(state->items.front());
    state->items.pop_front();
    state->sending = true;
    lock.unlock();
    // `then` runs once: when the request has gone out, else when the sending has ended.
    bool thenRan = false;
    const std::function<void()> sent = [&item, &thenRan] {
      if (thenRan) return;
      thenRan = true;
      if (item.then) item.then();
    };
    if (state->send && item.context) state->send(*item.context, item.node, item.fathernode, sent);
    sent();
    item = Item{};  // the context and the continuation go before the next wait
    lock.lock();
    state->sending = false;
    state->changed.notify_all();
  }
}

}  // namespace ui
