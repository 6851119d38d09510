#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/isolated_home.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;

std::unique_ptr<ChildProcess> StartProbe(const fs::path& dir) {
  return std::make_unique<ChildProcess>(std::vector<std::string>{GUARD_PROBE, dir.string()}, dir / "probe.log");
}

bool WaitForFile(const fs::path& path, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Exit status of a process that is expected to end within `limit`; -2 if it does not.
int WaitExit(ChildProcess& process, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (process.Running()) {
    if (std::chrono::steady_clock::now() > end) return -2;
    std::this_thread::sleep_for(5ms);
  }
  return process.Wait();
}

class InstanceGuardTest : public testsupport::IsolatedHomeTest {};

TEST_F(InstanceGuardTest, SecondCopyExitsAtOnceWhileTheFirstWaitsForItsWorker) {
  const fs::path first = home_.root() / "first";
  const fs::path second = home_.root() / "second";
  fs::create_directories(first);
  fs::create_directories(second);

  const std::unique_ptr<ChildProcess> a = StartProbe(first);
  ASSERT_TRUE(a->started());
  // The first copy has quit its UI loop and now waits for the job on its worker.
  ASSERT_TRUE(WaitForFile(first / "job-running"));
  ASSERT_TRUE(WaitForFile(first / "ui-stopped"));

  const std::unique_ptr<ChildProcess> b = StartProbe(second);
  ASSERT_TRUE(b->started());
  EXPECT_EQ(WaitExit(*b, 5s), 0);
  EXPECT_FALSE(fs::exists(second / "started")) << "the second copy must show and start nothing";

  // The first copy is still alive: shutdown waits for the worker without a time limit.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(a->Running());
  testsupport::WriteFile(first / "release", "go");
  EXPECT_EQ(WaitExit(*a), 0);
  EXPECT_TRUE(fs::exists(first / "job-done"));

  // With the first copy gone, a new copy runs normally.
  testsupport::WriteFile(second / "release", "go");
  const std::unique_ptr<ChildProcess> c = StartProbe(second);
  EXPECT_EQ(WaitExit(*c), 0);
  EXPECT_TRUE(fs::exists(second / "started"));
  EXPECT_TRUE(fs::exists(second / "job-done"));
}

}  // namespace
