#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "product/install_context.h"

namespace ui {

// Sends the window's statistics events ("inst", "install", "iclose") on a thread of its own, so
// that the UI thread never waits for the statistics endpoint.
//
// Events go out one at a time in the order they were queued (an event that must wait, the
// start-up report, is queued by a delayed task of the UI thread). Once an event's request has
// gone out (or cannot: refused, failed, timed out), its `then` runs on the sending thread, before
// the answer is awaited: the window uses it to let the install job's first request follow
// "install" without waiting for the endpoint's answer. The next event waits for that answer.
// The destructor waits for what is queued, at most `drainLimit`; events still unsent then are
// given up, and a transfer still in flight finishes, or not, on a thread left to end with the
// process.
class ReportQueue {
 public:
  // Sends one event and returns when it has been answered or has failed; calls `sent` once the
  // request has gone out, if it can tell (the queue calls `then` at the return otherwise).
  using SendFunction = std::function<void(const product::InstallContext& context, const std::string& node,
                                          const std::string& fathernode, const std::function<void()>& sent)>;

  explicit ReportQueue(SendFunction send, std::chrono::milliseconds drainLimit = std::chrono::milliseconds(2000));
  ~ReportQueue();
  ReportQueue(const ReportQueue&) = delete;
  ReportQueue& operator=(const ReportQueue&) = delete;

  // Thread-safe; returns at once.
  void Send(product::InstallContextPtr context, std::string node, std::string fathernode,
            std::function<void()> then = {});

 private:
  struct Item {
    product::InstallContextPtr context;
    std::string node;
    std::string fathernode;
    std::function<void()> then;
  };
  // Shared with the sending thread, which may outlive this object when the drain limit passes.
  struct State {
    SendFunction send;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> items;
    bool sending = false;
    bool closing = false;
  };
  static void Run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::chrono::milliseconds drainLimit_;
  std::thread thread_;
};

}  // namespace ui
