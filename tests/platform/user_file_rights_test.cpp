#include "platform/user_file_rights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Creates `path`; the errno of the failure, or 0.
int Create(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// The switch needs root; CI runs the tests as root.
class UserFileRightsTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can take another account's rights";
    // A folder only root may write to (its group root may, too), and one that is nobody's.
    rootOnly_ = home_.root() / "root-only";
    fs::create_directory(rootOnly_);
    ::chmod(rootOnly_.c_str(), 0775);
    ASSERT_EQ(::chown(rootOnly_.c_str(), 0, 0), 0);
    nobodys_ = home_.root() / "nobodys";
    fs::create_directory(nobodys_);
    ASSERT_EQ(::chown(nobodys_.c_str(), kNobody, kNobody), 0);
    ::chmod(home_.root().c_str(), 0755);
  }

  platform::FileAccount nobody_{kNobody, kNobody, {}};
  fs::path rootOnly_;
  fs::path nobodys_;
};

TEST_F(UserFileRightsTest, WritesWithTheAccountsRightsAndGivesRootsBack) {
  {
    platform::UserFileRights rights(nobody_);
    ASSERT_TRUE(rights.active());
    // Root's own group (0) is not kept: the group-writable folder refuses too.
    EXPECT_EQ(Create(rootOnly_ / "canary"), EACCES);
    EXPECT_EQ(Create(nobodys_ / "made"), 0);
  }
  struct stat made {};
  ASSERT_EQ(::stat((nobodys_ / "made").c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, kNobody);
  EXPECT_EQ(made.st_gid, kNobody);
  EXPECT_FALSE(fs::exists(rootOnly_ / "canary"));
  EXPECT_EQ(Create(rootOnly_ / "after"), 0) << "root's rights are back";
}

TEST_F(UserFileRightsTest, ALinkThatPointsIntoARootOnlyFolderLeadsNowhere) {
  const fs::path planted = nobodys_ / "Vantoria.desktop";
  fs::create_symlink(rootOnly_ / "canary", planted);
  {
    platform::UserFileRights rights(nobody_);
    ASSERT_TRUE(rights.active());
    EXPECT_EQ(Create(planted), EEXIST);
    const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, EACCES);
  }
  EXPECT_FALSE(fs::exists(rootOnly_ / "canary"));
}

TEST_F(UserFileRightsTest, OtherThreadsKeepTheirRights) {
  std::promise<void> switched;
  std::promise<void> checked;
  std::thread holder([&] {
    platform::UserFileRights rights(nobody_);
    switched.set_value();
    checked.get_future().wait();
  });
  switched.get_future().wait();
  EXPECT_EQ(Create(rootOnly_ / "from-another-thread"), 0);
  checked.set_value();
  holder.join();
}

TEST_F(UserFileRightsTest, TheProcessesOwnAccountChangesNothing) {
  platform::UserFileRights rights(platform::FileAccount{0, 0, {}});
  EXPECT_TRUE(rights.active());
  EXPECT_EQ(Create(rootOnly_ / "still-root"), 0);
}

}  // namespace
