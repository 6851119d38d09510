#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/isolated_home.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t StartProbe(const fs::path& dir) {
  pid_t pid = -1;
  const std::string arg = dir.string();
  char* argv[] = {const_cast<char*>(GUARD_PROBE), const_cast<char*>(arg.c_str()), nullptr};
  if (posix_spawn(&pid, GUARD_PROBE, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

bool WaitForFile(const fs::path& path, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Exit status of a process that is expected to end within `limit`; -1 if it does not.
int WaitExit(pid_t pid, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class InstanceGuardTest : public testsupport::IsolatedHomeTest {};

TEST_F(InstanceGuardTest, SecondCopyExitsAtOnceWhileTheFirstWaitsForItsWorker) {
  const fs::path first = home_.root() / "first";
  const fs::path second = home_.root() / "second";
  fs::create_directories(first);
  fs::create_directories(second);

  const pid_t a = StartProbe(first);
  ASSERT_GT(a, 0);
  // The first copy has quit its UI loop and now waits for the job on its worker.
  ASSERT_TRUE(WaitForFile(first / "job-running"));
  ASSERT_TRUE(WaitForFile(first / "ui-stopped"));

  const pid_t b = StartProbe(second);
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitExit(b, 5s), 0);
  EXPECT_FALSE(fs::exists(second / "started")) << "the second copy must show and start nothing";

  // The first copy is still alive: shutdown waits for the worker without a time limit.
  std::this_thread::sleep_for(200ms);
  int status = 0;
  EXPECT_EQ(waitpid(a, &status, WNOHANG), 0);
  testsupport::WriteFile(first / "release", "go");
  EXPECT_EQ(WaitExit(a), 0);
  EXPECT_TRUE(fs::exists(first / "job-done"));

  // With the first copy gone, a new copy runs normally.
  testsupport::WriteFile(second / "release", "go");
  const pid_t c = StartProbe(second);
  EXPECT_EQ(WaitExit(c), 0);
  EXPECT_TRUE(fs::exists(second / "started"));
  EXPECT_TRUE(fs::exists(second / "job-done"));
}

}  // namespace
