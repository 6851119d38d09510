#include "platform/own_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;

std::string Get(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "<unset>" : value;
}

TEST(OwnFoldersTest, FoldersInAnotherAccountsHomeAreDroppedOthersKept) {
  testsupport::IsolatedHome isolated;  // restores the environment afterwards
  const fs::path user = isolated.root() / "users/person";
  fs::create_directories(user / ".cache");
  // A link into the other home counts as inside it.
  fs::create_directory_symlink(user / ".cache", isolated.root() / "cache-link");
  setenv("HOME", user.c_str(), 1);
  setenv("XDG_CACHE_HOME", (isolated.root() / "cache-link").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (user / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (isolated.root() / "users/person-other").c_str(), 1);  // a neighbour, not inside
  setenv("TMPDIR", (user / "../person/tmp").c_str(), 1);
  const std::string runtime = Get("XDG_RUNTIME_DIR");

  platform::KeepOwnFoldersOutOf(user);

  EXPECT_EQ(Get("XDG_CACHE_HOME"), "<unset>");
  EXPECT_EQ(Get("XDG_CONFIG_HOME"), "<unset>");
  EXPECT_EQ(Get("TMPDIR"), "<unset>");
  EXPECT_EQ(Get("XDG_DATA_HOME"), (isolated.root() / "users/person-other").string());
  EXPECT_EQ(Get("XDG_RUNTIME_DIR"), runtime);
  const std::string home = Get("HOME");
  EXPECT_NE(home, user.string());
  EXPECT_TRUE(home == "<unset>" || fs::path(home).lexically_relative(user).string().rfind("..", 0) == 0) << home;
}

TEST(OwnFoldersTest, AHomeOutsideTheOtherOneStays) {
  testsupport::IsolatedHome isolated;
  const std::string home = Get("HOME");
  platform::KeepOwnFoldersOutOf(isolated.root() / "users/person");
  EXPECT_EQ(Get("HOME"), home);
}

}  // namespace
