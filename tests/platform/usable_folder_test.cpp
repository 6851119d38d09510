/*
 * Checks platform::MakeUsableFolder with folders that can and cannot be used. Its result is an
 * error code, so EXPECT_FALSE means success and a failure is compared with a std::errc condition.
 * One test covers creation and a repeated call, the other the reasons for refusal.
 */
#include "platform/usable_folder.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;

class UsableFolderTest : public testsupport::IsolatedHomeTest {};

TEST_F(UsableFolderTest, MakesTheFolderAndItsParentsAndLeavesNothingInIt) {
  const fs::path dir = home_.dataHome() / "new" / "deeper" / "Corvandel";
  EXPECT_FALSE(platform::MakeUsableFolder(dir));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(fs::is_empty(dir)) << "the check leaves no file behind";
  EXPECT_FALSE(platform::MakeUsableFolder(dir)) << "an existing folder is usable too";
}

TEST_F(UsableFolderTest, SaysWhyAFolderCannotBeUsed) {
  testsupport::WriteFile(home_.root() / "a-file", "in the way");
  // The file blocks the path first as a parent and then as the folder itself; both must give the
  // same error.
  EXPECT_EQ(platform::MakeUsableFolder(home_.root() / "a-file" / "Corvandel"), std::errc::not_a_directory);
  EXPECT_EQ(platform::MakeUsableFolder(home_.root() / "a-file"), std::errc::not_a_directory);
  EXPECT_EQ(platform::MakeUsableFolder(""), std::errc::no_such_file_or_directory);
  // Only the presence of an error is checked here, not which one.
  EXPECT_TRUE(platform::MakeUsableFolder("/proc/self/Corvandel")) << "a file system that takes no folders";
  if (::geteuid() != 0) {  // permissions mean nothing to root
    const fs::path locked = home_.root() / "locked";
    fs::create_directories(locked);
    // The folder can be read and entered but not written to, so existing is not enough to count as
    // usable.
    fs::permissions(locked, fs::perms(0555));
    EXPECT_EQ(platform::MakeUsableFolder(locked), std::errc::permission_denied);
    EXPECT_EQ(platform::MakeUsableFolder(locked / "sub"), std::errc::permission_denied);
    fs::permissions(locked, fs::perms(0755));
  }
}

}  // namespace
