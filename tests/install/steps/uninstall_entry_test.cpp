/*
 * Checks the registry values that make the product appear as an installed program, and the way
 * back from them to the install folder. The tests let install::RegisterUninstall write into a
 * registry file in the isolated home and then read the values or their order from the same object.
 * RegisteredInstallFolder is the inverse: it must return the folder that was registered, and
 * nothing for a value it does not recognise.
 */
#include "install/registration/uninstall_entry.h"

#include <gtest/gtest.h>

#include "product/installer_profile.h"
#include "platform/registry_file.h"
#include "sys/process/command_line.h"
#include "sys/text.h"
#include "tests/support/isolated_home.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The registry file lives below the isolated home, which the base class has set up before these
// members are initialized.
class UninstallEntryTest : public testsupport::IsolatedHomeTest {
 protected:
  platform::RegistryFile registry_{home_.root() / "reg" / "HKCU.reg"};
  product::InstallerProfile profile_ = product::CompiledProfile();
  // Written out in full, not taken from UninstallKeyPath, so that a change of the computed key is
  // noticed.
  const std::string key_ = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvandel";
};

TEST_F(UninstallEntryTest, WritesTheFiveValuesInOrder) {
  EXPECT_EQ(install::UninstallKeyPath(profile_), key_);
  const std::string dir = "/home/Jo Smith/.local/share/Corvandel/";
  install::RegisterUninstall(profile_, dir, 64, registry_);
  // A vector of pairs, so the comparison covers the order of the values as well as their content.
  // The publisher is stored in the profile in an ANSI code page and must arrive converted.
  const Values expected = {
      {"DisplayName", "Vantoria"},
      {"UninstallString", "\"" + dir + "uninst.exe\""},
      {"DisplayIcon", dir + "Brellix.exe"},
      {"DisplayVersion", "2024.102.1708.20"},
      {"Publisher", sys::FromAnsi(profile_.publisher)},
  };
  EXPECT_EQ(registry_.Values(key_), expected);
  // The quotes keep the whole path one program, however the string is split.
  EXPECT_EQ(sys::SplitCommandLine(*registry_.ReadString(key_, "UninstallString")),
            std::vector<std::string>{dir + "uninst.exe"});
}

// Five values after two runs show that the second one overwrote and did not append. Index 1 is the
// uninstall command and index 2 the icon, following the order checked above.
TEST_F(UninstallEntryTest, ASecondInstallRewritesTheSameKey) {
  install::RegisterUninstall(profile_, "/first/", 32, registry_);
  install::RegisterUninstall(profile_, "/second place/中文/", 32, registry_);
  const Values values = registry_.Values(key_);
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[1].second, "\"/second place/中文/uninst.exe\"");
  EXPECT_EQ(values[2].second, "/second place/中文/Brellix.exe");
}

// A detour through the code page would lose characters it lacks, such as the emoji. The path must
// come back byte for byte, or the entry would point to a folder that does not exist.
TEST_F(UninstallEntryTest, FoldersOutsideCodePage936KeepTheirExactPath) {
  const std::string dir = "/home/Zoë 😀/Corvandel/";
  install::RegisterUninstall(profile_, dir, 32, registry_);
  EXPECT_EQ(registry_.ReadString(key_, "UninstallString"), "\"" + dir + "uninst.exe\"");
  EXPECT_EQ(registry_.ReadString(key_, "DisplayIcon"), dir + "Brellix.exe");
  EXPECT_EQ(registry_.Values(key_).size(), 5u);
}

// The second registration runs with mainExe64 still set, so the system width alone decides between
// the two icons.
TEST_F(UninstallEntryTest, MainExe64NamesTheIconOnA64BitSystem) {
  profile_.mainExe64 = "Brellix64.exe";
  install::RegisterUninstall(profile_, "/x/", 64, registry_);
  EXPECT_EQ(registry_.ReadString(key_, "DisplayIcon"), "/x/Brellix64.exe");
  install::RegisterUninstall(profile_, "/x/", 32, registry_);
  EXPECT_EQ(registry_.ReadString(key_, "DisplayIcon"), "/x/Brellix.exe");
}

// Two bytes stand for one character in these strings; stored unconverted, they would not be valid
// UTF-8.
TEST_F(UninstallEntryTest, PublisherAndNameInCodePage936ArriveAsText) {
  profile_.displayNameAnsi = std::string("\xCE\xA2\xD0\xC5");  // "微信" in code page 936
  profile_.publisher = std::string("\xB9\xAB\xCB\xBE");        // "公司"
  install::RegisterUninstall(profile_, "/x/", 32, registry_);
  EXPECT_EQ(registry_.ReadString(key_, "DisplayName"), "微信");
  EXPECT_EQ(registry_.ReadString(key_, "Publisher"), "公司");
}

}  // namespace

namespace {

// The folder the entry names is read back, whatever characters it holds; a value of another form
// (edited by hand, or by another program) names no folder.
TEST_F(UninstallEntryTest, TheRegisteredInstallFolderIsReadBack) {
  // Before any registration there is no value to read, and the answer is empty, not an error.
  EXPECT_EQ(install::RegisteredInstallFolder(profile_, registry_), std::nullopt);
  for (const std::string dir : {"/home/Jo Smith/.local/share/Corvandel/", "/home/jo/产品/Corvandel/",
                                "/home/jo/\xf0\x9f\x93\xa6/Corvandel/"}) {
    install::RegisterUninstall(profile_, dir, 64, registry_);
    // The result keeps the trailing slash: "\"/x/uninst.exe\"" gives "/x/", the same form
    // RegisterUninstall was given.
    EXPECT_EQ(install::RegisteredInstallFolder(profile_, registry_), dir);
  }
  // In turn: no quotes, a relative folder, another program's name, nothing between the quotes, and
  // a bare file name with no folder. The other four values stay in place, so the command alone
  // leads to the refusal.
  for (const char* value : {"/home/jo/uninst.exe", "\"relative/uninst.exe\"", "\"/home/jo/other.exe\"", "\"\"",
                            "\"uninst.exe\""}) {
    ASSERT_TRUE(registry_.WriteString(key_, "UninstallString", value));
    EXPECT_EQ(install::RegisteredInstallFolder(profile_, registry_), std::nullopt) << value;
  }
}

}  // namespace
