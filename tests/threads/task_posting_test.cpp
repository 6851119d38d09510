#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "threads/framework_thread.h"
#include "threads/thread_registry.h"

namespace {

using namespace std::chrono_literals;

class Worker : public threads::FrameworkThread {
 public:
  explicit Worker(int id) : FrameworkThread("worker", threads::LoopKind::kTask), id_(id) {}
  ~Worker() override { Stop(); }

 protected:
  void Init() override { registered_ = threads::RegisterCurrentThread(id_); }
  void Cleanup() override { threads::UnregisterCurrentThread(); }

 public:
  bool registered_ = false;

 private:
  int id_;
};

// Collects values from any thread and lets the test wait for a count.
class Recorder {
 public:
  void Add(int v) {
    std::lock_guard lock(mutex_);
    values_.push_back(v);
    cv_.notify_all();
  }
  bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return values_.size() >= count; });
  }
  std::vector<int> values() {
    std::lock_guard lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> values_;
};

TEST(TaskPosting, TasksOfOneThreadRunInPostOrderOnThatThread) {
  Worker worker(7);
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.registered_);
  Recorder recorder;
  std::atomic<bool> wrongThread{false};
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(threads::PostTask(7, [&, i] {
      if (std::this_thread::get_id() == caller || threads::CurrentThreadId() != 7) wrongThread = true;
      recorder.Add(i);
    }));
  }
  ASSERT_TRUE(recorder.WaitFor(500));
  std::vector<int> expected(500);
  for (int i = 0; i < 500; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(recorder.values(), expected);
  EXPECT_FALSE(wrongThread);
}

TEST(TaskPosting, DelayedTasksRunNoEarlierThanTheirDelay) {
  Worker worker(7);
  ASSERT_TRUE(worker.Start());
  Recorder recorder;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point ranAt;
  ASSERT_TRUE(threads::PostDelayedTask(7, [&] { ranAt = std::chrono::steady_clock::now(); recorder.Add(2); }, 300ms));
  ASSERT_TRUE(threads::PostTask(7, [&] { recorder.Add(1); }));
  ASSERT_TRUE(recorder.WaitFor(2));
  EXPECT_EQ(recorder.values(), (std::vector<int>{1, 2}));
  EXPECT_GE(ranAt - start, 300ms);
}

TEST(TaskPosting, TaskForAnUnknownIdIsDropped) {
  bool ran = false;
  EXPECT_FALSE(threads::PostTask(42, [&] { ran = true; }));
  EXPECT_FALSE(threads::PostDelayedTask(42, [&] { ran = true; }, 10ms));
  {
    Worker worker(42);
    ASSERT_TRUE(worker.Start());
  }
  // Unregistered again once the thread has ended.
  EXPECT_FALSE(threads::PostTask(42, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(TaskPosting, QuitQueuesBehindTheRunningTaskAndDropsLaterTasks) {
  Recorder recorder;
  auto worker = std::make_unique<Worker>(7);
  ASSERT_TRUE(worker->Start());
  std::atomic<bool> release{false};
  std::atomic<bool> running{false};
  ASSERT_TRUE(threads::PostTask(7, [&] {
    running = true;
    while (!release) std::this_thread::sleep_for(1ms);
    recorder.Add(1);
  }));
  ASSERT_TRUE(threads::PostTask(7, [&] { recorder.Add(2); }));
  while (!running) std::this_thread::sleep_for(1ms);
  std::thread stopper([&] { worker->Stop(); });  // blocks until the running task has ended
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(recorder.values().empty());
  release = true;
  stopper.join();
  // Both tasks posted before the quit request ran; the thread is gone afterwards.
  EXPECT_EQ(recorder.values(), (std::vector<int>{1, 2}));
  EXPECT_FALSE(threads::PostTask(7, [&] { recorder.Add(3); }));
}

class UiThread : public threads::FrameworkThread {
 public:
  UiThread() : FrameworkThread("MainThread", threads::LoopKind::kUi) {}

 protected:
  void Init() override { threads::RegisterCurrentThread(threads::kUiThreadId); }
  void Cleanup() override { threads::UnregisterCurrentThread(); }
};

TEST(TaskPosting, UiLoopEndsOnQuitMessageAfterEarlierTasks) {
  UiThread ui;
  std::vector<int> order;
  std::thread poster([&] {
    while (!threads::PostTask(threads::kUiThreadId, [&] { order.push_back(1); })) std::this_thread::sleep_for(1ms);
    threads::PostTask(threads::kUiThreadId, [&] {
      order.push_back(2);
      threads::PostQuitMessage(0);
      threads::PostTask(threads::kUiThreadId, [&] { order.push_back(3); });  // behind the quit: dropped
    });
  });
  ui.RunOnCurrentThread();  // returns once the quit request has run
  poster.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(threads::PostTask(threads::kUiThreadId, [] {}));
}

// The loop removes the sources it attached: a delayed task not yet due when the loop ends is
// destroyed with it, never run, and what it holds is let go then. The UI loop's context (GLib's
// default) outlives the loop, so nothing else would free it.
TEST(TaskPosting, DelayedTasksNotYetDueAreDroppedWithTheirLoop) {
  auto held = std::make_shared<int>(0);
  bool ran = false;
  {
    UiThread ui;
    std::thread poster([&] {
      while (!threads::PostDelayedTask(threads::kUiThreadId, [held, &ran] { ran = true; }, 1h)) {
        std::this_thread::sleep_for(1ms);
      }
      threads::PostQuitMessage(0);
    });
    ui.RunOnCurrentThread();
    poster.join();
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
