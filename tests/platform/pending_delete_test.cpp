#include "platform/pending_delete.h"

#include <gtest/gtest.h>

#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;
using platform::RegistryFile;

class PendingDeleteTest : public testsupport::IsolatedHomeTest {
 protected:
  RegistryFile registry_{RegistryFile::DefaultPath()};
  fs::path install_ = home_.dataHome() / "Corvandel";
};

TEST_F(PendingDeleteTest, BootIdIsTheKernelsUuid) {
  const std::string id = platform::CurrentBootId();
  EXPECT_EQ(id.size(), 36u) << id;
  EXPECT_EQ(id.find_first_of(" \n"), std::string::npos);
}

TEST_F(PendingDeleteTest, DeletesOnlyAfterARestart) {
  const fs::path file = install_ / "Brellix.exe.del";
  const fs::path tree = install_ / "old";
  const fs::path outside = home_.root() / "outside";
  testsupport::WriteFile(file, "in use");
  testsupport::WriteFile(tree / "sub/a.dll", "a");
  testsupport::WriteFile(outside / "precious", "keep");
  // A link inside the tree must be removed, not followed.
  fs::create_directory_symlink(outside, tree / "link");

  ASSERT_TRUE(platform::ScheduleDeleteAtReboot(registry_, file));
  ASSERT_TRUE(platform::ScheduleDeleteAtReboot(registry_, tree));
  EXPECT_EQ(registry_.Values(platform::kPendingDeletesKey).size(), 2u);

  platform::RunPendingDeletes(registry_);  // the same boot
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(tree / "sub/a.dll"));
  EXPECT_EQ(registry_.Values(platform::kPendingDeletesKey).size(), 2u);

  platform::RunPendingDeletes(registry_, "another-boot");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(testsupport::ReadFile(outside / "precious"), "keep");
  EXPECT_TRUE(registry_.Values(platform::kPendingDeletesKey).empty());
}

TEST_F(PendingDeleteTest, PathsDifferingOnlyInCaseAreBothKept) {
  const fs::path upper = install_ / "A.del";
  const fs::path lower = install_ / "a.del";
  testsupport::WriteFile(upper, "1");
  testsupport::WriteFile(lower, "2");
  ASSERT_TRUE(platform::ScheduleDeleteAtReboot(registry_, upper));
  ASSERT_TRUE(platform::ScheduleDeleteAtReboot(registry_, lower));
  ASSERT_TRUE(platform::ScheduleDeleteAtReboot(registry_, lower));  // twice is still one entry
  EXPECT_EQ(registry_.Values(platform::kPendingDeletesKey).size(), 2u);
  platform::RunPendingDeletes(registry_, "another-boot");
  EXPECT_FALSE(fs::exists(upper));
  EXPECT_FALSE(fs::exists(lower));
}

TEST_F(PendingDeleteTest, EntriesOfVanishedOrBogusPathsAreDropped) {
  ASSERT_TRUE(platform::ScheduleDeleteAtReboot(registry_, install_ / "never-existed.del"));
  ASSERT_TRUE(registry_.WriteString(platform::kPendingDeletesKey, "not hex", "old-boot"));
  ASSERT_TRUE(registry_.WriteString(platform::kPendingDeletesKey, "72656c6174697665", "old-boot"));  // "relative"
  platform::RunPendingDeletes(registry_, "another-boot");
  EXPECT_TRUE(registry_.Values(platform::kPendingDeletesKey).empty());
}

TEST_F(PendingDeleteTest, RelativePathsAreRefused) {
  EXPECT_FALSE(platform::ScheduleDeleteAtReboot(registry_, "relative/file.del"));
  EXPECT_TRUE(registry_.Values(platform::kPendingDeletesKey).empty());
}

}  // namespace
