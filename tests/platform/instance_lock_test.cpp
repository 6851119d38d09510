#include "platform/instance_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;
using platform::InstanceLock;
using testsupport::RunInChild;

// 0: the child got the lock; 1: another process holds it.
int TryInChild(const char* name) {
  // Exit code 2 means TryAcquire returned a lock that is not held, which neither expected result
  // matches.
  return RunInChild([name] {
    auto lock = InstanceLock::TryAcquire(name);
    return lock ? (lock->held() ? 0 : 2) : 1;
  });
}

class InstanceLockTest : public testsupport::IsolatedHomeTest {};

TEST_F(InstanceLockTest, SecondProcessIsTurnedAwayWhileTheFirstRuns) {
  {
    auto lock = InstanceLock::TryAcquire("Corvandel");
    ASSERT_TRUE(lock.has_value());
    EXPECT_TRUE(lock->held());
    EXPECT_TRUE(fs::exists(home_.runtimeDir() / "Corvandel.lock"));
    EXPECT_EQ(TryInChild("Corvandel"), 1);
    EXPECT_EQ(TryInChild("Other"), 0);
    // Moving the lock keeps it held.
    InstanceLock moved = std::move(*lock);
    // Destroys the moved-from object, which must not release the lock that moved now owns.
    lock.reset();
    EXPECT_EQ(TryInChild("Corvandel"), 1);
  }
  EXPECT_EQ(TryInChild("Corvandel"), 0);
}

TEST_F(InstanceLockTest, LockOfADeadProcessIsFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  testsupport::ChildProcess holder([&] {
    auto lock = InstanceLock::TryAcquire("Corvandel");
    const char byte = lock ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) return 1;
    pause();
    return 0;
  });
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(byte, 'y');
  EXPECT_FALSE(InstanceLock::TryAcquire("Corvandel").has_value());
  kill(holder.pid(), SIGKILL);
  holder.Wait();
  EXPECT_TRUE(InstanceLock::TryAcquire("Corvandel").has_value());
}

TEST_F(InstanceLockTest, StartedProgramsDoNotInheritTheLock) {
  std::unique_ptr<testsupport::ChildProcess> sleeper;
  {
    auto lock = InstanceLock::TryAcquire("Corvandel");
    ASSERT_TRUE(lock.has_value());
    sleeper = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{"sleep", "30"},
                                                          home_.root() / "sleep.log");
    ASSERT_TRUE(sleeper->Running());
  }
  // The installer has gone; the program it started still runs.
  EXPECT_EQ(TryInChild("Corvandel"), 0);
  EXPECT_TRUE(sleeper->Running());
}

TEST_F(InstanceLockTest, WithoutRuntimeFolderUsesAPrivateFolderOfTheUser) {
  unsetenv("XDG_RUNTIME_DIR");
  auto lock = InstanceLock::TryAcquire("Corvandel");
  ASSERT_TRUE(lock.has_value());
  const fs::path folder = home_.root() / "home/.cache/locks";
  EXPECT_TRUE(fs::exists(folder / "Corvandel.lock"));
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(TryInChild("Corvandel"), 1);
}

TEST_F(InstanceLockTest, NoLockFolderStillLetsTheProgramRun) {
  unsetenv("XDG_RUNTIME_DIR");
  testsupport::WriteFile(home_.root() / "blocked", "x");
  // The cache home is now a plain file, so no lock folder can be created below it.
  setenv("XDG_CACHE_HOME", (home_.root() / "blocked").c_str(), 1);
  auto lock = InstanceLock::TryAcquire("Corvandel");
  ASSERT_TRUE(lock.has_value());
  EXPECT_FALSE(lock->held());
}

TEST(InstanceLockNameTest, NamesStayInsideTheLockFolder) {
  // Bytes outside the plain set become % and two hex digits: / is 2F, and 安 is the three UTF-8
  // bytes E5 AE 89. Dots stay, because ".." cannot climb without a slash.
  const std::pair<const char*, const char*> cases[] = {
      {"Corvandel", "Corvandel.lock"},
      {"a.b_c-d", "a.b_c-d.lock"},
      {"../etc/x", "..%2Fetc%2Fx.lock"},
      {"Global\\Name", "Global%5CName.lock"},
      {"安装", "%E5%AE%89%E8%A3%85.lock"},
      {"", ".lock"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(platform::LockFileName(name), file) << name;
}

}  // namespace
