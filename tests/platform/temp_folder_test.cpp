/*
 * Checks platform::PrivateTempFolder against real folders inside the fixture's isolated home. The
 * call must give the cache folder's tmp path with a trailing slash and mode 0700, or nullopt when
 * something unsuitable already sits at that path. The tests arrange the state on disk first, then
 * make the call and look at its result and the resulting mode.
 */
#include "platform/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;

class TempFolderTest : public testsupport::IsolatedHomeTest {
 protected:
  fs::path expected_ = home_.root() / "home/.cache/tmp";
};

// Uses lstat so that a symbolic link reports its own mode, not its target's. A path that cannot be
// examined gives 0, which never equals the expected 0700.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(TempFolderTest, CreatedPrivateWhenMissing) {
  fs::remove_all(home_.root() / "home/.cache");
  const auto folder = platform::PrivateTempFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->string(), expected_.string() + "/");
  EXPECT_EQ(ModeOf(expected_), 0700u);
  EXPECT_EQ(ModeOf(home_.root() / "home/.cache"), 0700u);
}

TEST_F(TempFolderTest, FallsBackToHomeCache) {
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(platform::PrivateTempFolder(), home_.home() / ".cache/tmp/");
}

TEST_F(TempFolderTest, OpenFolderIsClosedToOthers) {
  fs::create_directories(expected_);
  chmod(expected_.c_str(), 0777);
  EXPECT_EQ(platform::PrivateTempFolder(), expected_ / "");
  EXPECT_EQ(ModeOf(expected_), 0700u);
}

TEST_F(TempFolderTest, SymbolicLinkIsRefused) {
  const fs::path target = home_.root() / "elsewhere";
  fs::create_directories(target);
  // The target itself has the right mode, so the link is the only ground for refusal.
  chmod(target.c_str(), 0700);
  fs::create_directory_symlink(target, expected_);
  EXPECT_EQ(platform::PrivateTempFolder(), std::nullopt);
}

TEST_F(TempFolderTest, SomebodyElsesFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  fs::create_directories(expected_);
  chmod(expected_.c_str(), 0700);
  ASSERT_EQ(chown(expected_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(platform::PrivateTempFolder(), std::nullopt);
}

TEST_F(TempFolderTest, FileInTheWayIsRefused) {
  testsupport::WriteFile(expected_, "not a folder");
  EXPECT_EQ(platform::PrivateTempFolder(), std::nullopt);
}

}  // namespace
