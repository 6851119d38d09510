// The install job's heavy steps run on a thread of their own at a lower priority than the worker
// (so the window gets a processor first on a busy machine), with their arguments and results
// passed through unchanged, and the threads they start inherit that priority.
#include "ui/background_step.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace ui_test {
namespace {

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(BackgroundStep, RunsOnAnotherThreadAtLowerPriorityAndPassesItsValuesThrough) {
  // The test's own thread, as the worker would be (run from a fresh thread so the priority the
  // step lowers is never this process's main thread's).
  std::thread worker([] {
    const int workerNice = OwnNice();
    std::thread::id stepThread;
    int stepNice = 0;
    int childNice = 0;
    std::function<std::string(int, const std::string&)> step = [&](int count, const std::string& text) {
      stepThread = std::this_thread::get_id();
      stepNice = OwnNice();
      std::thread child([&] { childNice = OwnNice(); });
      child.join();
      return std::string(static_cast<size_t>(count), text.front());
    };
    const auto background = ui::InBackground(step);
    EXPECT_EQ(background(3, "x"), "xxx");
    EXPECT_NE(stepThread, std::this_thread::get_id());
    EXPECT_EQ(stepNice, std::min(workerNice + ui::kBackgroundNice, 19));
    EXPECT_EQ(childNice, stepNice);
    EXPECT_EQ(OwnNice(), workerNice);  // the worker itself keeps its priority
  });
  worker.join();
}

TEST(BackgroundStep, AnUnsetStepStaysUnset) {
  std::function<bool()> none;
  EXPECT_FALSE(ui::InBackground(none));
}

}  // namespace
}  // namespace ui_test
