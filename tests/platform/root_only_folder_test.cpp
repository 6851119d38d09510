#include "platform/root_only_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// The folders are judged by owner and mode, which only root can set up as the cases need.
class RootOnlyFolderTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the cases need folders of root and of another user";
    ASSERT_TRUE(platform::OnlyRootCanChange(home_.root())) << "the fixture's own folder must be root's";
  }

  fs::path Folder(const std::string& name, mode_t mode, uid_t owner = 0) {
    const fs::path dir = home_.root() / name;
    fs::create_directories(dir);
    EXPECT_EQ(chown(dir.c_str(), owner, owner == 0 ? 0 : owner), 0);
    EXPECT_EQ(chmod(dir.c_str(), mode), 0);
    return dir;
  }
};

TEST_F(RootOnlyFolderTest, WhoCouldChangeTheWayToTheFolder) {
  struct Case {
    const char* what;
    fs::path folder;
    bool rootOnly;
  };
  const fs::path opt = Folder("opt", 0755);
  const fs::path users = Folder("home/person", 0755, kNobody);
  const fs::path open = Folder("open", 0777);
  const fs::path groupOpen = Folder("group-open", 0775);
  const fs::path sticky = Folder("sticky", 01777);
  Folder("sticky/roots", 0755);
  Folder("sticky/persons", 0755, kNobody);
  fs::create_directory_symlink(opt, users / "link-to-opt");
  fs::create_directory_symlink(users, opt / "link-to-home");
  const std::vector<Case> cases = {
      {"root's folder", opt / "Corvandel", true},
      {"a folder that does not exist yet under root's", opt / "a/b/Corvandel", true},
      {"a user's home", users / "apps/Corvandel", false},
      {"a folder everyone may write to", open / "Corvandel", false},
      {"group root may write", groupOpen / "Corvandel", true},
      {"a sticky folder with root's folder in it", sticky / "roots/Corvandel", true},
      {"a sticky folder with a missing part", sticky / "Corvandel", false},
      {"a sticky folder with a user's folder in it", sticky / "persons/Corvandel", false},
      {"a user's link to root's folder", users / "link-to-opt/Corvandel", false},
      {"root's link into a user's home", opt / "link-to-home/Corvandel", false},
      {"a relative path", "opt/Corvandel", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::OnlyRootCanChange(c.folder), c.rootOnly) << c.what;
  // Another owner's group may write: refused.
  ASSERT_EQ(chown(groupOpen.c_str(), 0, kNobody), 0);
  EXPECT_FALSE(platform::OnlyRootCanChange(groupOpen / "Corvandel"));
}

}  // namespace
