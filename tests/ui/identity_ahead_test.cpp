// The identity begun on another thread while the toolkit loads: handed over when it is ready,
// waited for while it is being computed, and computed by the window itself when the other thread
// has not begun it (a worker that is gone or busy never leaves the window without one).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/window_services.h"

namespace ui_test {
namespace {

using namespace std::chrono_literals;

// Counts the computations and where they ran; each one may be held until released.
struct Computation {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  bool released = true;
  std::vector<std::thread::id> threads;

  product::Identity Compute() {
    std::unique_lock lock(mutex);
    ++started;
    threads.push_back(std::this_thread::get_id());
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    product::Identity identity;
    identity.machineId = "machine-" + std::to_string(started);
    return identity;
  }
  void WaitStarted() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return started > 0; });
  }
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

ui::WindowServices Services(Computation& computation, std::vector<threads::Task>& posted) {
  ui::WindowServices services;
  services.computeIdentity = [&computation] { return computation.Compute(); };
  services.runOffUi = [&posted](threads::Task task) { posted.push_back(std::move(task)); };
  return services;
}

TEST(IdentityAhead, TheOtherThreadsResultIsHandedOverAndNotComputedAgain) {
  Computation computation;
  std::vector<threads::Task> posted;
  ui::WindowServices services = ui::WithIdentityAhead(Services(computation, posted));
  ASSERT_EQ(posted.size(), 1u);
  std::thread worker(posted.front());
  worker.join();
  EXPECT_EQ(services.computeIdentity().machineId, "machine-1");
  EXPECT_EQ(computation.started, 1);
  EXPECT_NE(computation.threads.front(), std::this_thread::get_id());
}

TEST(IdentityAhead, AWindowAskingWhileItIsComputedWaitsForThatResult) {
  Computation computation;
  computation.released = false;
  std::vector<threads::Task> posted;
  ui::WindowServices services = ui::WithIdentityAhead(Services(computation, posted));
  std::thread worker(posted.front());
  computation.WaitStarted();
  std::atomic<bool> answered{false};
  std::thread window([&] {
    EXPECT_EQ(services.computeIdentity().machineId, "machine-1");
    answered = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(answered);  // still being computed on the worker
  computation.Release();
  window.join();
  worker.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(computation.started, 1);
}

TEST(IdentityAhead, ATaskNotBegunLeavesTheComputationToTheWindowAndDoesNothingLater) {
  Computation computation;
  std::vector<threads::Task> posted;
  ui::WindowServices services = ui::WithIdentityAhead(Services(computation, posted));
  EXPECT_EQ(services.computeIdentity().machineId, "machine-1");
  ASSERT_EQ(computation.threads.size(), 1u);
  EXPECT_EQ(computation.threads.front(), std::this_thread::get_id());
  posted.front()();  // a worker reaching the task late
  EXPECT_EQ(computation.started, 1);
  // A task dropped unrun (its thread gone) is the same case: nothing waits for it.
  std::vector<threads::Task> dropped;
  ui::WindowServices again = ui::WithIdentityAhead(Services(computation, dropped));
  dropped.clear();
  EXPECT_EQ(again.computeIdentity().machineId, "machine-2");
}

TEST(IdentityAhead, ServicesWithoutAThreadToUseOrAnIdentityStayAsTheyAre) {
  Computation computation;
  ui::WindowServices noThread;
  noThread.computeIdentity = [&computation] { return computation.Compute(); };
  ui::WindowServices kept = ui::WithIdentityAhead(noThread);
  EXPECT_EQ(computation.started, 0);
  EXPECT_EQ(kept.computeIdentity().machineId, "machine-1");

  std::vector<threads::Task> posted;
  ui::WindowServices noIdentity;
  noIdentity.runOffUi = [&posted](threads::Task task) { posted.push_back(std::move(task)); };
  EXPECT_FALSE(ui::WithIdentityAhead(noIdentity).computeIdentity);
  EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace ui_test
