#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "tests/support/isolated_home.h"
#include "tests/ui/text_tables.h"
#include "ui/install_location.h"

namespace {

TEST(FreeSpace, EveryExampleOfTheUnitRule) {
  // A unit is left only when the value exceeds 1024 of it: 1024 stays in B, while 1025 / 1024
  // gives 1.00 KB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0.00 B"},
      {1024, "1024.00 B"},
      {1025, "1.00 KB"},
      {1'048'576, "1024.00 KB"},
      {1'048'577, "1.00 MB"},
      {1'073'741'824, "1024.00 MB"},
      {1'073'741'825, "1.00 GB"},
      {123'456'789'012ull, "114.98 GB"},
      {4'294'967'296ull, "4.00 GB"},
      // Through single precision: 16777217 GiB is held by a float as 16777216.
      {18'014'399'583'223'808ull, "16777216.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ui::FormatFreeSpace(bytes), text) << bytes;
}

TEST(InstallLocation, DefaultBaseKeepsLinuxPathsAsTheyAre) {
  // The Windows rule that turns the last "Local" into "Roaming" would send these to folders that
  // do not exist and cannot be made.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/LocalAdmin/.local/share", "/home/LocalAdmin/.local/share/"},
      {"/home/u/Local/data/", "/home/u/Local/data/"},
      {"/srv/Local", "/srv/Local/"},
      {"/home/u/.local/share", "/home/u/.local/share/"},
      {"", ""},  // no data folder: no default, never "/"
  };
  for (const auto& [data, base] : cases) EXPECT_EQ(ui::DefaultInstallBaseFrom(data), base) << data;
}

// A missing trailing slash is added and an existing one is not doubled, so "/" gives "/Corvandel/"
// and not "//Corvandel/".
TEST(InstallLocation, ProductFolderIsAppendedOnceToTheChosenBase) {
  const struct {
    const char* chosen;
    const char* installDir;
  } cases[] = {
      {"/", "/Corvandel/"},
      {"/media/data", "/media/data/Corvandel/"},
      {"/media/data/", "/media/data/Corvandel/"},
      {"/home/u/我的 程序", "/home/u/我的 程序/Corvandel/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::AppendProductFolder(ui::ChosenFolderAsBase(c.chosen), "Corvandel"), c.installDir) << c.chosen;
  }
}

// GoogleTest refuses TEST and TEST_F under one suite name, hence a suite apart from FreeSpace.
class FreeSpaceTest : public testsupport::IsolatedHomeTest {};

TEST_F(FreeSpaceTest, MissingInstallFolderAsksItsNearestExistingParent) {
  const auto missing = home_.home() / "not" / "yet" / "Corvandel";
  const auto before = ui::FreeBytesAvailable(home_.home());
  const auto bytes = ui::FreeBytesAvailable(missing);
  const auto after = ui::FreeBytesAvailable(home_.home());
  ASSERT_TRUE(before && bytes && after);
  // Other tests write to the same file system meanwhile: the figure is the parent's within a margin.
  constexpr std::uint64_t kMargin = 256ULL << 20;
  EXPECT_GE(*bytes + kMargin, std::min(*before, *after));
  EXPECT_LE(*bytes, std::max(*before, *after) + kMargin);
  EXPECT_EQ(ui::FreeSpaceText("relative/path"), "");
}

TEST(InstallLocation, SpaceMessageLayout) {
  const ui::UiTexts zh = ui_test::Texts(ui::Language::kChinese);
  const ui::UiTexts en = ui_test::Texts(ui::Language::kEnglish);
  EXPECT_EQ(ui::SpaceMessage(zh, "28.8MB", "114.98 GB"), "所需空间：28.8MB 可用空间：114.98 GB");
  EXPECT_EQ(ui::SpaceMessage(zh, "28.8MB", ""), "所需空间：28.8MB 可用空间：未知");
  EXPECT_EQ(ui::SpaceMessage(en, "28.8MB", "114.98 GB"), "Space required: 28.8MB  Available: 114.98 GB");
  EXPECT_EQ(ui::SpaceMessage(en, "28.8MB", ""), "Space required: 28.8MB  Available: unknown");
}

TEST(InstallLocation, FolderProblemTextsInBothLanguages) {
  const struct {
    ui::FolderProblem problem;
    const char* chinese;
    const char* english;
  } cases[] = {
      {ui::FolderProblem::kNone, "", ""},
      {ui::FolderProblem::kNoFolder, "未找到默认安装位置，请点击“浏览”选择安装文件夹",
       "No default location was found. Click “Browse” to choose a folder."},
      {ui::FolderProblem::kNotAbsolute, "此位置不是文件夹，请选择其他安装文件夹",
       "This location is not a folder. Choose another folder."},
      {ui::FolderProblem::kNotAFolder, "此位置不是文件夹，请选择其他安装文件夹",
       "This location is not a folder. Choose another folder."},
      {ui::FolderProblem::kNotWritable, "此文件夹无法写入，请选择其他安装文件夹",
       "This folder cannot be written to. Choose another folder."},
      {ui::FolderProblem::kOthersCanChange, "此文件夹可被其他用户更改，请选择其他安装文件夹",
       "Other users can change this folder. Choose another folder."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::FolderProblemText(ui_test::Texts(ui::Language::kChinese), c.problem), c.chinese);
    EXPECT_EQ(ui::FolderProblemText(ui_test::Texts(ui::Language::kEnglish), c.problem), c.english);
  }
}

TEST_F(FreeSpaceTest, DefaultInstallBaseIsTheUsersDataFolder) {
  EXPECT_EQ(ui::AppendProductFolder(ui::DefaultInstallBase(), "Corvandel"), home_.dataHome().string() + "/Corvandel/");
}

TEST_F(FreeSpaceTest, AHomeNamedLocalSomethingIsTheInstallBase) {
  const std::filesystem::path home = home_.home() / "LocalAdmin";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  // With this variable still set, the data folder would not be derived from the new HOME.
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(ui::AppendProductFolder(ui::DefaultInstallBase(), "Corvandel"),
            home.string() + "/.local/share/Corvandel/");
  // And it is a folder the user can install into.
  EXPECT_EQ(ui::CheckInstallFolder(home / ".local/share/Corvandel"), ui::FolderProblem::kNone);
}

TEST_F(FreeSpaceTest, AnInstallationForEveryUserRefusesFoldersAnotherUserCouldChange) {
  if (geteuid() != 0) GTEST_SKIP() << "only root installs for every user";
  const std::filesystem::path roots = home_.root() / "opt";
  const std::filesystem::path persons = home_.home() / "apps";
  std::filesystem::create_directories(roots);
  std::filesystem::create_directories(persons);
  ASSERT_EQ(chown(home_.home().c_str(), 65534, 65534), 0);

  EXPECT_EQ(ui::InspectInstallFolder(roots / "Corvandel", true).problem, ui::FolderProblem::kNone);
  const ui::FolderState refused = ui::InspectInstallFolder(persons / "Corvandel", true);
  EXPECT_EQ(refused.problem, ui::FolderProblem::kOthersCanChange);
  EXPECT_FALSE(refused.freeSpace.empty()) << "the free space is shown all the same";
  EXPECT_FALSE(ui::FolderProblemText(ui_test::Texts(ui::Language::kChinese), refused.problem).empty());
  // Installing for oneself, root may choose that folder.
  EXPECT_EQ(ui::InspectInstallFolder(persons / "Corvandel").problem, ui::FolderProblem::kNone);
}

}  // namespace
