/*
 * Checks how folder paths are worked out from HOME, the XDG variables and the user-dirs.dirs file.
 * The tests change the environment and ask again within one process, so an answer cached from an
 * earlier call would fail them. Where a setting is missing or unusable, the default below the home
 * folder is expected.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;

class KnownFoldersTest : public testsupport::IsolatedHomeTest {
 protected:
  void WriteUserDirs(const std::string& content) { testsupport::WriteFile(home_.configHome() / "user-dirs.dirs", content); }
};

TEST_F(KnownFoldersTest, DataFoldersFollowTheEnvironmentAtEachCall) {
  EXPECT_EQ(platform::HomeFolder(), home_.home());
  EXPECT_EQ(platform::LocalAppDataFolder(), home_.dataHome());
  EXPECT_EQ(platform::ProgramsFolder(), home_.dataHome() / "applications");
  // There is no shared desktop folder here, and callers have to handle the nullopt.
  EXPECT_EQ(platform::CommonDesktopFolder(), std::nullopt);

  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(platform::LocalAppDataFolder(), fs::path("/srv/data"));
  EXPECT_EQ(platform::ProgramsFolder(), fs::path("/srv/data/applications"));

  // Relative and empty values are not XDG folders; the default applies.
  for (const char* ignored : {"relative/data", ""}) {
    setenv("XDG_DATA_HOME", ignored, 1);
    EXPECT_EQ(platform::LocalAppDataFolder(), home_.home() / ".local/share") << ignored;
  }
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(platform::LocalAppDataFolder(), home_.home() / ".local/share");
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(platform::CacheFolder(), home_.home() / ".cache");
}

TEST_F(KnownFoldersTest, DesktopComesFromUserDirs) {
  // When the key is repeated the last line wins. $HOME is expanded only as a whole word, so $HOMEX
  // is not accepted, and a relative or unterminated value falls back to Desktop. "$HOME/" must
  // give the home folder without its trailing slash, because fs::path compares the two as
  // different.
  const std::pair<std::string, fs::path> cases[] = {
      {"", home_.home() / "Desktop"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
       home_.home() / "桌面"},
      {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", home_.home()},
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", home_.home() / "My \"Desk\""},
      {"XDG_DESKTOP_DIR=\"$HOME/First\"\nXDG_DESKTOP_DIR=\"$HOME/Second\"\n", home_.home() / "Second"},
      {"XDG_DESKTOP_DIR=\"relative/desk\"\n", home_.home() / "Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/desk\"\n", home_.home() / "Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", home_.home() / "Desktop"},
      {"XDG_DESKTOP_DIRX=\"/srv/other\"\n", home_.home() / "Desktop"},
  };
  for (const auto& [content, expected] : cases) {
    WriteUserDirs(content);
    EXPECT_EQ(platform::DesktopFolder(), expected) << content;
  }
}

TEST_F(KnownFoldersTest, WithoutHomeTheUserDatabaseAnswers) {
  unsetenv("HOME");
  const fs::path home = platform::HomeFolder();
  EXPECT_TRUE(home.is_absolute()) << home;
  // Shows that the answer no longer comes from the HOME value the fixture had set.
  EXPECT_NE(home, home_.home());
  unsetenv("XDG_DATA_HOME");
  // The data folder default must build on the same fallback home.
  EXPECT_EQ(platform::LocalAppDataFolder(), home / ".local/share");
}

TEST_F(KnownFoldersTest, UserDirsAreReadFromTheConfigHome) {
  const fs::path other = home_.root() / "other-config";
  testsupport::WriteFile(other / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n");
  // Just the place of the file moves; $HOME inside it still expands to the home folder.
  setenv("XDG_CONFIG_HOME", other.c_str(), 1);
  EXPECT_EQ(platform::DesktopFolder(), home_.home() / "Elsewhere");
}

}  // namespace
