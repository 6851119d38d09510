#include "platform/pending_delete.h"

#include <gtest/gtest.h>

#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;
using platform::RegistryFile;

std::string HexName(const fs::path& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : path.string()) {
    out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
    out.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
  }
  return out;
}

class PendingDeleteTest : public testsupport::IsolatedHomeTest {
 protected:
  RegistryFile registry_{RegistryFile::DefaultPath()};
  fs::path install_ = home_.dataHome() / "Corvandel";
  // Names ending in ".del", directly in the install folder.
  platform::PendingDeleteScope scope_{{install_}, [](std::string_view name) { return name.ends_with(".del"); }};
};

TEST_F(PendingDeleteTest, BootIdIsTheKernelsUuid) {
  const std::string id = platform::CurrentBootId();
  EXPECT_EQ(id.size(), 36u) << id;
  EXPECT_EQ(id.find_first_of(" \n"), std::string::npos);
}

TEST_F(PendingDeleteTest, DeletesOnlyAfterARestart) {
  const fs::path file = install_ / "Brellix.exe.del";
  const fs::path tree = install_ / "old.del";
  const fs::path outside = home_.root() / "outside";
  testsupport::WriteFile(file, "in use");
  testsupport::WriteFile(tree / "sub/a.dll", "a");
  testsupport::WriteFile(outside / "precious", "keep");
  // A link inside the tree must be removed, not followed.
  fs::create_directory_symlink(outside, tree / "link");

  ASSERT_TRUE(platform::ScheduleDeleteAtReboot(registry_, file));
  ASSERT_TRUE(platform::ScheduleDeleteAtReboot(registry_, tree));
  EXPECT_EQ(registry_.Values(platform::kPendingDeletesKey).size(), 2u);

  platform::RunPendingDeletes(registry_, scope_);  // the same boot
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(tree / "sub/a.dll"));
  EXPECT_EQ(registry_.Values(platform::kPendingDeletesKey).size(), 2u);

  platform::RunPendingDeletes(registry_, scope_, "another-boot");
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
  platform::RunPendingDeletes(registry_, scope_, "another-boot");
  EXPECT_FALSE(fs::exists(upper));
  EXPECT_FALSE(fs::exists(lower));
}

TEST_F(PendingDeleteTest, EntriesOfVanishedOrBogusPathsAreDropped) {
  ASSERT_TRUE(platform::ScheduleDeleteAtReboot(registry_, install_ / "never-existed.del"));
  ASSERT_TRUE(registry_.WriteString(platform::kPendingDeletesKey, "not hex", "old-boot"));
  ASSERT_TRUE(registry_.WriteString(platform::kPendingDeletesKey, "72656c6174697665", "old-boot"));  // "relative"
  platform::RunPendingDeletes(registry_, scope_, "another-boot");
  EXPECT_TRUE(registry_.Values(platform::kPendingDeletesKey).empty());
}

// The list is a file the user can write: whatever it names beyond what the installer schedules
// is dropped without being touched, and an empty or root folder never puts everything in scope.
TEST_F(PendingDeleteTest, OnlyOwnNamesInOwnFoldersAreDeleted) {
  const fs::path other = home_.root() / "documents";
  const fs::path cases[] = {
      other / "thesis.del",            // the right name in another folder
      install_ / "Brellix.exe",        // the right folder, another name
      install_ / "sub" / "deep.del",   // below an own folder, not in it
      install_ / ".." / "escape.del",  // climbs out
      fs::path("/") / "root.del",      // the root
  };
  testsupport::WriteFile(other / "thesis.del", "keep");
  testsupport::WriteFile(install_ / "Brellix.exe", "keep");
  testsupport::WriteFile(install_ / "sub" / "deep.del", "keep");
  testsupport::WriteFile(home_.dataHome() / "escape.del", "keep");
  for (const fs::path& path : cases) {
    ASSERT_TRUE(registry_.WriteString(platform::kPendingDeletesKey, HexName(path), "old-boot")) << path;
  }
  platform::PendingDeleteScope scope = scope_;
  scope.folders.push_back("");   // a missing temporary folder
  scope.folders.push_back("/");  // and the root are never in scope
  platform::RunPendingDeletes(registry_, scope, "another-boot");

  EXPECT_EQ(testsupport::ReadFile(other / "thesis.del"), "keep");
  EXPECT_EQ(testsupport::ReadFile(install_ / "Brellix.exe"), "keep");
  EXPECT_EQ(testsupport::ReadFile(install_ / "sub" / "deep.del"), "keep");
  EXPECT_EQ(testsupport::ReadFile(home_.dataHome() / "escape.del"), "keep");
  EXPECT_TRUE(registry_.Values(platform::kPendingDeletesKey).empty()) << "every foreign entry is dropped";
}

TEST_F(PendingDeleteTest, RelativePathsAreRefused) {
  EXPECT_FALSE(platform::ScheduleDeleteAtReboot(registry_, "relative/file.del"));
  EXPECT_TRUE(registry_.Values(platform::kPendingDeletesKey).empty());
}

}  // namespace
