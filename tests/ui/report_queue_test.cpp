// The queue that sends the window's statistics events off the UI thread: order, the
// continuation after an event, and an end that never waits long for an endpoint that hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/report_queue.h"

namespace {

using namespace std::chrono_literals;

// What the queue sent, and a gate that holds every send until it is opened.
struct Endpoint {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> sent;
  std::vector<std::thread::id> threads;
  bool open = true;
  // Tells the queue that the request is out before awaiting the answer, as a real request does.
  bool tellsSent = false;

  ui::ReportQueue::SendFunction Function() {
    return [this](const product::InstallContext&, const std::string& node, const std::string& fathernode,
                  const std::function<void()>& requestSent) {
      if (tellsSent) requestSent();
      std::unique_lock lock(mutex);
      changed.wait(lock, [this] { return open; });
      sent.push_back(node + "/" + fathernode);
      threads.push_back(std::this_thread::get_id());
      changed.notify_all();
    };
  }
  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return sent.size() >= count; });
  }
  void SetOpen(bool value) {
    std::lock_guard lock(mutex);
    open = value;
    changed.notify_all();
  }
};

TEST(ReportQueue, EventsLeaveInTheOrderQueuedOnAThreadOfTheirOwn) {
  auto endpoint = std::make_shared<Endpoint>();
  auto context = std::make_shared<product::InstallContext>();
  std::optional<std::thread::id> thenThread;
  std::vector<std::string> sentBeforeThen;
  {
    ui::ReportQueue queue(endpoint->Function());
    queue.Send(context, "inst", "");
    queue.Send(context, "install", "inst", [&] {
      // Runs once its event has gone, before the next one.
      std::lock_guard lock(endpoint->mutex);
      sentBeforeThen = endpoint->sent;
      thenThread = std::this_thread::get_id();
    });
    queue.Send(context, "iclose", "inst");
    ASSERT_TRUE(endpoint->WaitFor(3));
  }
  EXPECT_EQ(endpoint->sent, (std::vector<std::string>{"inst/", "install/inst", "iclose/inst"}));
  EXPECT_EQ(sentBeforeThen, (std::vector<std::string>{"inst/", "install/inst"}));
  ASSERT_TRUE(thenThread.has_value());
  EXPECT_NE(*thenThread, std::this_thread::get_id());
  EXPECT_EQ(*thenThread, endpoint->threads[1]);
}

TEST(ReportQueue, TheEndWaitsForWhatIsQueued) {
  auto endpoint = std::make_shared<Endpoint>();
  auto context = std::make_shared<product::InstallContext>();
  {
    ui::ReportQueue queue([endpoint, send = endpoint->Function()](const product::InstallContext& c, const std::string& n,
                                                                   const std::string& f,
                                                                   const std::function<void()>& requestSent) {
      std::this_thread::sleep_for(5ms);
      send(c, n, f, requestSent);
    });
    for (const char* node : {"a", "b", "c", "d"}) queue.Send(context, node, "inst");
  }
  EXPECT_EQ(endpoint->sent, (std::vector<std::string>{"a/inst", "b/inst", "c/inst", "d/inst"}));
}

TEST(ReportQueue, TheContinuationRunsOnceTheRequestIsOutNotWhenItIsAnswered) {
  auto endpoint = std::make_shared<Endpoint>();
  endpoint->tellsSent = true;
  endpoint->SetOpen(false);  // the endpoint takes the request and does not answer yet
  auto context = std::make_shared<product::InstallContext>();
  std::mutex mutex;
  std::condition_variable changed;
  int thens = 0;
  {
    ui::ReportQueue queue(endpoint->Function());
    queue.Send(context, "install", "inst", [&] {
      std::lock_guard lock(mutex);
      ++thens;
      changed.notify_all();
    });
    queue.Send(context, "iclose", "inst");
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return thens == 1; })) << "the continuation waited for the answer";
    }
    {
      std::lock_guard lock(endpoint->mutex);
      EXPECT_TRUE(endpoint->sent.empty());
    }
    endpoint->SetOpen(true);
    ASSERT_TRUE(endpoint->WaitFor(2));
  }
  // Once, though the request told it was out and then ended too.
  EXPECT_EQ(thens, 1);
  EXPECT_EQ(endpoint->sent, (std::vector<std::string>{"install/inst", "iclose/inst"}));
}

TEST(ReportQueue, AnEndpointThatHangsDoesNotHoldTheEndUp) {
  auto endpoint = std::make_shared<Endpoint>();
  endpoint->SetOpen(false);  // every send hangs until the test opens the gate
  auto context = std::make_shared<product::InstallContext>();
  {
    ui::ReportQueue queue(endpoint->Function(), 50ms);
    queue.Send(context, "install", "inst");
    queue.Send(context, "iclose", "inst");
  }  // returns while the first send still hangs
  context.reset();
  EXPECT_TRUE(endpoint->sent.empty());
  // The transfer in flight may still end; what was queued behind it is given up.
  endpoint->SetOpen(true);
  ASSERT_TRUE(endpoint->WaitFor(1));
  std::this_thread::sleep_for(50ms);
  std::lock_guard lock(endpoint->mutex);
  EXPECT_EQ(endpoint->sent, std::vector<std::string>{"install/inst"});
}

}  // namespace
