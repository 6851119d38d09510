#include "ui/report_queue.h"

#include <algorithm>
#include <utility>

namespace ui {

ReportQueue::ReportQueue(SendFunction send, std::chrono::milliseconds drainLimit)
    : state_(std::make_shared<State>()), drainLimit_(drainLimit) {
  state_->send = std::move(send);
  thread_ = std::thread([state = state_] { Run(state); });
}

ReportQueue::~ReportQueue() {
  const Clock::time_point deadline = Clock::now() + drainLimit_;
  bool drained = false;
  {
    std::unique_lock lock(state_->mutex);
    state_->closing = true;
    state_->changed.notify_all();
    // Delayed events not yet due are not waited for: they belonged to a window that is gone.
    const auto nothingDueLeft = [&] {
      const Clock::time_point now = Clock::now();
      return !state_->sending &&
             std::none_of(state_->items.begin(), state_->items.end(), [&](const Item& i) { return i.due <= now; });
    };
    drained = state_->changed.wait_until(lock, deadline, nothingDueLeft);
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
  state_->items.push_back(
      {Clock::now(), state_->nextSequence++, std::move(context), std::move(node), std::move(fathernode), std::move(then)});
  state_->changed.notify_all();
}

void ReportQueue::SendAfter(std::chrono::milliseconds delay, product::InstallContextPtr context, std::string node,
                            std::string fathernode) {
  std::lock_guard lock(state_->mutex);
  state_->items.push_back(
      {Clock::now() + delay, state_->nextSequence++, std::move(context), std::move(node), std::move(fathernode), {}});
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
    // The earliest due, and among equals the first posted.
    auto next = std::min_element(state->items.begin(), state->items.end(), [](const Item& a, const Item& b) {
      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    if (next->due > Clock::now()) {
      state->changed.wait_until(lock, next->due);
      continue;
    }
    Item item = std::move(*next);
    state->items.erase(next);
    state->sending = true;
    lock.unlock();
    if (state->send && item.context) state->send(*item.context, item.node, item.fathernode);
    if (item.then) item.then();
    item = Item{};  // the context and the continuation go before the next wait
    lock.lock();
    state->sending = false;
    state->changed.notify_all();
  }
}

}  // namespace ui
