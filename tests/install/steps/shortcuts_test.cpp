/*
 * Checks the desktop entries that install::CreateShortcuts writes, by creating them in a throwaway
 * home and reading them back from disk. A test picks the folders and the system width, runs the
 * call, then compares the set of links found, the command parsed from each link and the result of
 * desktop-file-validate. The machine-wide fixture adds rights for a second account and needs root,
 * so it skips itself otherwise. One test goes further and starts a program through gio, and the
 * last one covers how the target folders are looked up in the registry file and the desktop's own
 * settings.
 */
#include "install/shortcuts/shortcuts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "product/installer_profile.h"
#include "install/shortcuts/create_shortcut.h"
#include "install/shortcuts/shell_folders.h"
#include "platform/registry_file.h"
#include "tests/install/steps/desktop_entry_reader.h"
#include "tests/support/run_tool.h"
#include "tests/support/isolated_home.h"

namespace {

namespace fs = std::filesystem;
using installtest::ReadDesktopEntry;

// Each test gets its own profile copy and isolated home, so a test may change a profile field or
// leave links behind without touching the next one.
class ShortcutsTest : public testsupport::IsolatedHomeTest {
 protected:
  product::InstallerProfile profile_ = product::CompiledProfile();
  // Ends in a slash because program names are appended directly: installDir_ + "Brellix.exe".
  std::string installDir_ = (home_.dataHome() / "Corvandel").string() + "/";

  // The third folder, commonDesktop, is left unset; a test that wants the shared link sets it on
  // the returned copy.
  install::ShortcutFolders Folders() const {
    return {home_.home() / "Desktop", home_.dataHome() / "applications", std::nullopt};
  }

  // Finds links anywhere below `root`, so a link made in an unexpected place shows up as a
  // surplus. Directory iteration has no fixed order, hence the sort; a list compared with the
  // result has to be sorted too.
  static std::vector<fs::path> LinksUnder(const fs::path& root) {
    std::vector<fs::path> links;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.path().extension() == ".desktop") links.push_back(entry.path());
    }
    std::sort(links.begin(), links.end());
    return links;
  }

  // The exit status alone is not enough: the validator can print warnings or hints and still exit
  // with 0, so both of its streams must be empty as well.
  static void ExpectValid(const fs::path& link) {
    const testsupport::ToolRun validated = testsupport::RunTool({"desktop-file-validate", link.string()});
    EXPECT_EQ(validated.exitCode, 0) << link;
    EXPECT_EQ(validated.output + validated.errors, "");  // not even a hint
    struct stat info {};
    ASSERT_EQ(stat(link.c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits: a regular file's 0100755
    // becomes 0755, while 04755 would fail.
    EXPECT_EQ(info.st_mode & 07777, 0755u) << link;
  }

  // Compares the arguments parsed from Exec, not its raw text, so the quoting may vary as long as
  // the result names exactly `target`. Name must equal the file name without its extension:
  // 卸载.desktop has to carry the name 卸载. The assertion on `entry.ok` leaves just this helper, so
  // the calling test goes on.
  static void ExpectStarts(const fs::path& link, const std::string& target) {
    const installtest::ReadEntry entry = ReadDesktopEntry(link);
    ASSERT_TRUE(entry.ok) << link;
    EXPECT_EQ(entry.keys.at("Type"), "Application");
    EXPECT_EQ(entry.keys.at("Name"), link.stem().string());
    // A program under a folder with "%" is started through env (GLib would not load it otherwise).
    std::vector<std::string> expected = {target};
    // env reads a leading argument containing "=" as a variable assignment, so such a path cannot
    // go through it. "/a/100%/Brellix.exe" is expected behind /usr/bin/env, "/a/x=1 %/Brellix.exe"
    // on its own.
    if (target.find('%') != std::string::npos && target.find('=') == std::string::npos) {
      expected.insert(expected.begin(), "/usr/bin/env");
    }
    EXPECT_EQ(entry.execArgv, expected) << link;
    // The parent path has no trailing slash: for "/a/b/Brellix.exe" the working folder must read
    // "/a/b".
    EXPECT_EQ(entry.keys.at("Path"), fs::path(target).parent_path().string()) << link;
  }
};

// Nothing creates the install folder here, so the links must be written without their targets
// being present.
TEST_F(ShortcutsTest, ThreeLinksWithoutTheSharedSoftwareFolder) {
  install::CreateShortcuts(profile_, installDir_, 64, Folders());

  const fs::path desktopLink = home_.home() / "Desktop" / "Vantoria.desktop";
  const fs::path menuLink = home_.dataHome() / "applications" / "Vantoria" / "Vantoria.desktop";
  const fs::path uninstallLink = home_.dataHome() / "applications" / "Vantoria" / "卸载.desktop";
  // Searches the whole isolated root, not just the two folders handed over, so a fourth link
  // anywhere in it would break the comparison.
  std::vector<fs::path> all = LinksUnder(home_.root());
  std::vector<fs::path> expected = {desktopLink, menuLink, uninstallLink};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);

  // With the shipped profile (no mainExe64) a 64-bit system also gets Brellix.exe.
  ExpectStarts(desktopLink, installDir_ + "Brellix.exe");
  ExpectStarts(menuLink, installDir_ + "Brellix.exe");
  // Whether or not the uninstaller has arrived with the package.
  ExpectStarts(uninstallLink, installDir_ + "uninst.exe");
  for (const fs::path& link : all) ExpectValid(link);
}

// Runs the same installation twice, before and after the shared folder exists. The count going
// from 3 to 4, and not to 7, also shows that the second run replaces the first three links.
TEST_F(ShortcutsTest, FourthLinkOnlyWhereTheSharedSoftwareFolderExists) {
  install::ShortcutFolders folders = Folders();
  folders.commonDesktop = home_.root() / "public desktop";
  // The public desktop itself exists from the start; what is missing in the first run is just the
  // subfolder inside it.
  fs::create_directories(*folders.commonDesktop);

  install::CreateShortcuts(profile_, installDir_, 32, folders);
  EXPECT_FALSE(fs::exists(*folders.commonDesktop / "常用软件")) << "the installer never makes that folder";
  EXPECT_EQ(LinksUnder(home_.root()).size(), 3u);

  fs::create_directories(*folders.commonDesktop / "常用软件");
  install::CreateShortcuts(profile_, installDir_, 32, folders);
  const fs::path shared = *folders.commonDesktop / "常用软件" / "Vantoria.desktop";
  EXPECT_EQ(LinksUnder(home_.root()).size(), 4u);
  ExpectStarts(shared, installDir_ + "Brellix.exe");
  ExpectValid(shared);
}

// An installation for every user: made by root on behalf of the person at the screen.
class MachineShortcutsTest : public ShortcutsTest {
 protected:
  // Prepares two accounts' worth of folders: a home owned by the person and a folder that person
  // cannot write to. Skipping in SetUp also keeps the test body from running.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root installs for every user";
    // The other account needs search permission on the root folder to reach its home below it.
    chmod(home_.root().c_str(), 0755);
    // The home must belong to the person, or work done under that account could not create the
    // Desktop folder in it.
    ASSERT_EQ(chown(home_.home().c_str(), kNobody, kNobody), 0);
    onlyRoot_ = home_.root() / "only-root";
    fs::create_directory(onlyRoot_);
    // Set explicitly so that the umask has no say: root may write, others may just read and enter.
    chmod(onlyRoot_.c_str(), 0755);
    rights_.desktopAccount = platform::FileAccount{kNobody, kNobody, {}};
    rights_.uninstallAsAdministrator = true;
  }

  // The number customarily given to "nobody" on Linux, used here as both user and group id.
  static constexpr uid_t kNobody = 65534;
  std::string machineDir_ = (home_.root() / "opt/Corvandel").string() + "/";
  fs::path menu_ = home_.root() / "usr/local/share/applications";
  fs::path onlyRoot_;
  install::ShortcutRights rights_;
};

// One call has to produce files of two owners: the desktop link for the person, the menu links for
// root.
TEST_F(MachineShortcutsTest, TheDesktopLinkIsThePersonsAndTheUninstallerAsksForRights) {
  install::CreateShortcuts(profile_, machineDir_, 64, {home_.home() / "Desktop", menu_, std::nullopt}, rights_);

  const fs::path desktopLink = home_.home() / "Desktop" / "Vantoria.desktop";
  struct stat info {};
  // The Desktop folder did not exist before the call, so it too must have been created for the
  // person. lstat looks at the entry itself, so a symbolic link's target could not stand in for
  // it.
  for (const fs::path& owned : {desktopLink, desktopLink.parent_path()}) {
    ASSERT_EQ(lstat(owned.c_str(), &info), 0) << owned;
    EXPECT_EQ(info.st_uid, kNobody) << owned;
  }
  ExpectStarts(desktopLink, machineDir_ + "Brellix.exe");
  ASSERT_EQ(stat((menu_ / "Vantoria/Vantoria.desktop").c_str(), &info), 0);
  // The menu serves every user, so its links stay with root.
  EXPECT_EQ(info.st_uid, 0u);
  ExpectStarts(menu_ / "Vantoria/Vantoria.desktop", machineDir_ + "Brellix.exe");

  const fs::path uninstallLink = menu_ / "Vantoria/卸载.desktop";
  const installtest::ReadEntry uninstall = ReadDesktopEntry(uninstallLink);
  ASSERT_TRUE(uninstall.ok);
  // Compared directly because ExpectStarts expects the program itself first, whereas here pkexec
  // precedes it to ask for administrator rights.
  EXPECT_EQ(uninstall.execArgv, (std::vector<std::string>{"pkexec", machineDir_ + "uninst.exe"}));
  // Cuts the trailing slash off the install folder, the form in which Path is written.
  EXPECT_EQ(uninstall.keys.at("Path"), machineDir_.substr(0, machineDir_.size() - 1));
  ExpectValid(uninstallLink);
}

// If the link were written with root's rights, following the symbolic link would put a file into
// onlyRoot_. The folder staying empty shows that the write was not carried out there.
TEST_F(MachineShortcutsTest, APlantedDesktopLeadsRootNowhere) {
  // The person made their desktop a link into a folder only root may write to.
  const fs::path desktop = home_.home() / "Desktop";
  fs::create_directory_symlink(onlyRoot_, desktop);
  install::CreateShortcuts(profile_, machineDir_, 64, {desktop, menu_, std::nullopt}, rights_);
  EXPECT_TRUE(fs::is_empty(onlyRoot_));
  // The links for every user are made all the same.
  EXPECT_TRUE(fs::exists(menu_ / "Vantoria/Vantoria.desktop"));
  EXPECT_TRUE(fs::exists(menu_ / "Vantoria/卸载.desktop"));
}

// Both calls write the same desktop link, so the second expectation also shows that a 32-bit run
// goes back to Brellix.exe although mainExe64 is still set.
TEST_F(ShortcutsTest, MainExe64ChosenOnlyOnA64BitSystem) {
  profile_.mainExe64 = "Brellix64.exe";
  install::CreateShortcuts(profile_, installDir_, 64, Folders());
  ExpectStarts(home_.home() / "Desktop" / "Vantoria.desktop", installDir_ + "Brellix64.exe");
  install::CreateShortcuts(profile_, installDir_, 32, Folders());
  ExpectStarts(home_.home() / "Desktop" / "Vantoria.desktop", installDir_ + "Brellix.exe");
}

// Puts two kinds of leftovers in the way: a read-only entry on the desktop and a symbolic link in
// the menu.
TEST_F(ShortcutsTest, ASecondInstallReplacesEachLink) {
  const fs::path link = home_.home() / "Desktop" / "Vantoria.desktop";
  testsupport::WriteFile(link, "[Desktop Entry]\nType=Application\nName=Old\nExec=/old/program\n");
  // Mode 0400 rules out simply writing over the file for an ordinary user, and ExpectValid later
  // requires that the old mode has become 0755.
  fs::permissions(link, fs::perms::owner_read);
  // A link that points somewhere else must not be written through.
  const fs::path elsewhere = home_.root() / "elsewhere.txt";
  testsupport::WriteFile(elsewhere, "keep");
  const fs::path menuFolder = home_.dataHome() / "applications" / "Vantoria";
  fs::create_directories(menuFolder);
  fs::create_symlink(elsewhere, menuFolder / "Vantoria.desktop");

  const std::string newDir = (home_.home() / "other place").string() + "/";
  install::CreateShortcuts(profile_, newDir, 64, Folders());
  ExpectStarts(link, newDir + "Brellix.exe");
  ExpectValid(link);
  // The symbolic link must be gone, replaced by a file of its own; the unchanged "keep" below
  // shows its old target was not written through.
  EXPECT_FALSE(fs::is_symlink(menuFolder / "Vantoria.desktop"));
  ExpectStarts(menuFolder / "Vantoria.desktop", newDir + "Brellix.exe");
  EXPECT_EQ(testsupport::ReadFile(elsewhere), "keep");
}

// Folders a user may pick: every character the Exec rules treat specially.
TEST_F(ShortcutsTest, AwkwardInstallFoldersStillNameExactlyTheProgram) {
  // Several rules overlap here: quoting, shell expansion, "%" field codes and the escape character
  // itself. The entry with both "=" and "%" takes the branch of ExpectStarts that expects no env.
  const char* folders[] = {
      "with space", "quote \" inside", "percent %f %% 100%", "dollar $HOME ${X}", "back`tick`", "back\\slash",
      "semi; amp& pipe| <>", "percent=and equals %", "'single'", "tab\there", "中文 路径",
  };
  // The same desktop link is overwritten in each round, so it must be checked before the next name
  // is tried.
  for (const char* name : folders) {
    const std::string dir = (home_.home() / name).string() + "/";
    install::CreateShortcuts(profile_, dir, 64, Folders());
    const fs::path link = home_.home() / "Desktop" / "Vantoria.desktop";
    ExpectStarts(link, dir + "Brellix.exe");
    ExpectValid(link);
  }
}

TEST_F(ShortcutsTest, TheDesktopStartsTheProgramFromTheLink) {
  // gio reports an error for a command it does not know, which separates a missing `launch` from
  // one that fails later on.
  if (testsupport::RunTool({"gio", "help", "launch"}).exitCode != 0) GTEST_SKIP() << "gio launch is not available";

  // Combines blanks, quotes, "%", "$", backticks and a backslash in one path, so one start
  // exercises all of the escapes together.
  const fs::path folder = home_.home() / "My \"Apps\" 100% $HOME `id` a\\b";
  const fs::path program = folder / "Brellix.exe";
  const fs::path marker = home_.root() / "marker";
  // The product's programs keep their names on Linux: here, a script that says how it was run.
  testsupport::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$PWD\" \"$#\" > '" + marker.string() +
                                      ".partial'\nmv '" + marker.string() + ".partial' '" + marker.string() + "'\n");
  // The script runs by its first line, which needs the execute permission; the .exe ending plays
  // no part.
  fs::permissions(program, fs::perms::owner_all);
  // What a shell splitting the path at its first blank would run instead.
  testsupport::WriteFile(home_.home() / "My", "#!/bin/sh\ntouch '" + marker.string() + ".wrong'\n");
  fs::permissions(home_.home() / "My", fs::perms::owner_all);

  install::CreateShortcuts(profile_, folder.string() + "/", 64, Folders());
  const fs::path link = home_.home() / "Desktop" / "Vantoria.desktop";
  ASSERT_EQ(testsupport::RunTool({"gio", "launch", link.string()}).exitCode, 0);

  // gio may return before the started program has done its work, so the marker is polled for up to
  // 30 seconds. The script writes to a .partial file and renames it, so once the marker exists its
  // content is complete.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Three lines: the program's own path, its working folder and the number of arguments, which
  // must be 0 because a link passes none. A marker that did not appear in time fails here as well.
  EXPECT_EQ(testsupport::ReadFile(marker), program.string() + "\n" + folder.string() + "\n0\n");
  EXPECT_FALSE(fs::exists(marker.string() + ".wrong"));
}

// An empty desktop path and a relative menu path both count as unknown. The second check looks in
// the current working folder, where a relative path would have ended up.
TEST_F(ShortcutsTest, UnknownFoldersSkipTheirLinks) {
  install::CreateShortcuts(profile_, installDir_, 64, install::ShortcutFolders{{}, "relative/menu", std::nullopt});
  EXPECT_TRUE(LinksUnder(home_.root()).empty());
  EXPECT_FALSE(fs::exists("relative"));
}

// Goes through the sources in order of rank: no registry values, one real and one empty value,
// then both set. LookUp returns a snapshot, so it is called again after the values change.
TEST_F(ShortcutsTest, ShellFolderValuesComeFirst) {
  platform::RegistryFile registry(home_.root() / "reg" / "HKCU.reg");
  // No values: the desktop's own folders (user-dirs.dirs for the desktop).
  testsupport::WriteFile(home_.configHome() / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  install::ShortcutFolders found = install::ShortcutFolders::LookUp(registry);
  EXPECT_EQ(found.desktop, home_.home() / "Schreibtisch");
  EXPECT_EQ(found.programs, home_.dataHome() / "applications");
  EXPECT_FALSE(found.commonDesktop.has_value());

  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const std::string desktop = (home_.root() / "桌面").string();
  ASSERT_TRUE(registry.WriteString(key, "Desktop", desktop));
  ASSERT_TRUE(registry.WriteString(key, "Programs", ""));  // empty counts as missing
  found = install::ShortcutFolders::LookUp(registry);
  EXPECT_EQ(found.desktop, desktop);
  EXPECT_EQ(found.programs, home_.dataHome() / "applications");

  ASSERT_TRUE(registry.WriteString(key, "Programs", (home_.root() / "menu").string()));
  // Asks for the menu folder on its own; it has to honour the same value that was just written.
  EXPECT_EQ(install::ProgramsShellFolder(registry), home_.root() / "menu");
}

}  // namespace
