#include "platform/registry_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;
using platform::RegistryFile;
using testsupport::ReadFile;
using testsupport::WriteFile;

class RegistryFileTest : public testsupport::IsolatedHomeTest {
 protected:
  // Must stay declared before registry_, which is initialised from it.
  fs::path file_ = home_.configHome() / "winreg" / "HKEY_CURRENT_USER.reg";
  RegistryFile registry_{file_};

  std::vector<fs::path> CorruptCopies() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
      // Tests for a prefix, since the rest of the name differs from copy to copy.
      if (entry.path().filename().string().rfind("HKEY_CURRENT_USER.reg.corrupt-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }
};

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  // A failed stat gives 0, which cannot pass for one of the expected modes.
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(RegistryFileTest, DefaultPathFollowsConfigHome) {
  EXPECT_EQ(RegistryFile::DefaultPath(), file_);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryFile::DefaultPath(), home_.home() / ".config/winreg/HKEY_CURRENT_USER.reg");
}

TEST_F(RegistryFileTest, WritesCreateAPrivateFileThatReadsBack) {
  EXPECT_EQ(registry_.ReadString("Software\\TWLPRQ", "mn"), std::nullopt);
  ASSERT_TRUE(registry_.WriteString("Software\\TWLPRQ", "mn", "0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(registry_.ReadString("Software\\TWLPRQ", "mn"), "0123456789abcdef0123456789abcdef");
  // The values are private to the user, so neither the file nor the folder made for it may be open
  // to others.
  EXPECT_EQ(ModeOf(file_), 0600u);
  EXPECT_EQ(ModeOf(file_.parent_path()), 0700u);
  // Another object on the same file, as another program would be, sees the same value.
  EXPECT_EQ(RegistryFile(RegistryFile::DefaultPath()).ReadString("Software\\TWLPRQ", "mn"),
            "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(ReadFile(file_).rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  // No temporary files are left next to it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file_.parent_path())) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted before comparing. The .lock file is
  // expected to stay.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
}

TEST_F(RegistryFileTest, TheMachineHiveIsReadableByEveryoneAndNamesItsRoot) {
  const fs::path file = home_.root() / "var/lib/winreg/HKEY_LOCAL_MACHINE.reg";
  RegistryFile machine(file, RegistryFile::Hive::kLocalMachine);
  ASSERT_TRUE(machine.WriteString("Software\\Uninstall\\Corvandel", "DisplayName", "Vantoria"));
  EXPECT_EQ(machine.ReadString("Software\\Uninstall\\Corvandel", "DisplayName"), "Vantoria");
  EXPECT_EQ(ModeOf(file), 0644u);
  EXPECT_EQ(ModeOf(file.parent_path()), 0755u);
  EXPECT_NE(ReadFile(file).find("\n[HKEY_LOCAL_MACHINE\\Software\\Uninstall\\Corvandel]\n"), std::string::npos)
      << ReadFile(file);
  // Each hive reads only its own sections: the other one's file is not taken for it.
  EXPECT_EQ(RegistryFile(file).ReadString("Software\\Uninstall\\Corvandel", "DisplayName"), std::nullopt);
  ASSERT_TRUE(registry_.WriteString("Software\\TWLPRQ", "mn", "x"));
  EXPECT_EQ(RegistryFile(file_, RegistryFile::Hive::kLocalMachine).ReadString("Software\\TWLPRQ", "mn"), std::nullopt);
}

TEST_F(RegistryFileTest, NamesIgnoreAsciiCaseButNotOtherText) {
  ASSERT_TRUE(registry_.WriteString("Software\\Vendor", "Value", "1"));
  ASSERT_TRUE(registry_.WriteString("SOFTWARE\\vendor", "VALUE", "2"));
  EXPECT_EQ(registry_.ReadString("software\\VENDOR", "value"), "2");
  // The second write replaced the data but kept the spelling of the name from the first.
  EXPECT_EQ(registry_.Values("Software\\Vendor"), (std::vector<std::pair<std::string, std::string>>{{"Value", "2"}}));
  ASSERT_TRUE(registry_.WriteString("Software\\Ä", "x", "upper"));
  // Only ASCII letters are folded; Ä and ä differ in their UTF-8 bytes and so name two keys.
  EXPECT_EQ(registry_.ReadString("Software\\ä", "x"), std::nullopt);
}

TEST_F(RegistryFileTest, AwkwardValuesSurviveTheFile) {
  const std::pair<std::string, std::string> values[] = {
      {"quote\"and]bracket", "C:\\Program Files\\\"x\"]"},
      {"lines", "one\ntwo\r\nthree\n"},
      {"中文名", "选择要安装的文件夹"},
      {"", "default value"},
  };
  // All four are written before the first is read back, so each write must also preserve the
  // earlier ones.
  for (const auto& [name, data] : values) ASSERT_TRUE(registry_.WriteString("Software\\[odd]\\键", name, data));
  for (const auto& [name, data] : values) EXPECT_EQ(registry_.ReadString("Software\\[odd]\\键", name), data) << name;
  EXPECT_EQ(registry_.Values("Software\\[odd]\\键").size(), 4u);
}

TEST_F(RegistryFileTest, ValuesAndDeletion) {
  ASSERT_TRUE(registry_.WriteString("Software\\V", "b", "2"));
  ASSERT_TRUE(registry_.WriteString("Software\\V", "a", "1"));
  ASSERT_TRUE(registry_.WriteString("Software\\W", "c", "3"));
  // Values are listed in the order they were written, not by name.
  EXPECT_EQ(registry_.Values("Software\\V"), (std::vector<std::pair<std::string, std::string>>{{"b", "2"}, {"a", "1"}}));
  EXPECT_TRUE(registry_.Values("Software\\Missing").empty());
  EXPECT_TRUE(registry_.DeleteValue("software\\v", "B"));
  // The name was already removed under its other spelling, and a delete that removes nothing
  // returns false.
  EXPECT_FALSE(registry_.DeleteValue("Software\\V", "b"));
  EXPECT_FALSE(registry_.DeleteValue("Software\\Missing", "b"));
  EXPECT_EQ(registry_.ReadString("Software\\V", "b"), std::nullopt);
  EXPECT_EQ(registry_.ReadString("Software\\V", "a"), "1");
  EXPECT_EQ(registry_.ReadString("Software\\W", "c"), "3");
}

TEST_F(RegistryFileTest, InvalidKeyPathsAreRefused) {
  for (const char* key : {"\\Software", "Software\\", "A\\\\B", "A\nB"}) {
    EXPECT_FALSE(registry_.WriteString(key, "x", "y")) << key;
    EXPECT_EQ(registry_.ReadString(key, "x"), std::nullopt) << key;
  }
  // A refused write must not leave even an empty file behind.
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(RegistryFileTest, DeletingFromNoFileCreatesNothing) {
  EXPECT_FALSE(registry_.DeleteValue("Software\\TWLPRQ", "mn"));
  // Not even the folder may appear, as it would if the delete prepared for writing before looking
  // for the value.
  EXPECT_FALSE(fs::exists(file_.parent_path()));
}

TEST_F(RegistryFileTest, UnparsableFileIsKeptAsideNotOverwritten) {
  const std::string garbage = "this is not a registry export\n\"mn\"=\"lost?\"\n";
  WriteFile(file_, garbage);
  EXPECT_EQ(registry_.ReadString("Software\\TWLPRQ", "mn"), std::nullopt);
  EXPECT_TRUE(registry_.Values("Software\\TWLPRQ").empty());
  EXPECT_EQ(ReadFile(file_), garbage);  // reading changes nothing
  EXPECT_FALSE(registry_.DeleteValue("Software\\TWLPRQ", "mn"));
  EXPECT_EQ(ReadFile(file_), garbage);  // nor does a delete that finds nothing

  // The first successful write is what moves the broken file aside.
  ASSERT_TRUE(registry_.WriteString("Software\\TWLPRQ", "mn", "fresh"));
  EXPECT_EQ(registry_.ReadString("Software\\TWLPRQ", "mn"), "fresh");
  const auto copies = CorruptCopies();
  // Stops the test here if no copy exists, because copies[0] is read next.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadFile(copies[0]), garbage);

  // A second broken file in the same second gets a name of its own.
  WriteFile(file_, garbage + "again");
  ASSERT_TRUE(registry_.WriteString("Software\\TWLPRQ", "mn", "fresher"));
  EXPECT_EQ(CorruptCopies().size(), 2u);
}

TEST_F(RegistryFileTest, ConcurrentWritersInSeveralProcessesLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kValuesEach = 15;
  std::vector<std::unique_ptr<testsupport::ChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<testsupport::ChildProcess>([&, p] {
      RegistryFile registry(file_);
      for (int i = 0; i < kValuesEach; ++i) {
        if (!registry.WriteString("Software\\Race", "p" + std::to_string(p) + "_" + std::to_string(i), std::to_string(i))) {
          return 1;
        }
      }
      return 0;
    }));
  }
  for (const auto& child : children) EXPECT_EQ(child->Wait(), 0);
  const auto values = registry_.Values("Software\\Race");
  EXPECT_EQ(values.size(), static_cast<std::size_t>(kProcesses * kValuesEach));
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kValuesEach; ++i) {
      EXPECT_EQ(registry_.ReadString("Software\\Race", "p" + std::to_string(p) + "_" + std::to_string(i)), std::to_string(i));
    }
  }
}

TEST_F(RegistryFileTest, ReadOnlyFolderRefusesWritesAndKeepsTheFile) {
  ASSERT_TRUE(registry_.WriteString("Software\\TWLPRQ", "mn", "kept"));
  const std::string before = ReadFile(file_);
  // Let the unprivileged child reach the folder, but not write in it.
  for (fs::path dir = file_.parent_path(); dir != home_.root().parent_path(); dir = dir.parent_path()) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                             fs::perms::group_read | fs::perms::others_read);
  }
  fs::permissions(file_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                                           fs::perms::others_exec);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const int rc = testsupport::RunUnprivileged([&] {
    RegistryFile registry(file_);
    if (registry.ReadString("Software\\TWLPRQ", "mn") != "kept") return 2;
    return registry.WriteString("Software\\TWLPRQ", "mn", "changed") ? 1 : 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(RegistryFileTest, FolderThatCannotExistRefusesWrites) {
  WriteFile(home_.root() / "plain-file", "x");
  // A plain file stands where a parent folder is needed, so creating the folder fails. Both calls
  // must report that through their results.
  RegistryFile registry(home_.root() / "plain-file" / "winreg" / "HKEY_CURRENT_USER.reg");
  EXPECT_FALSE(registry.WriteString("Software\\TWLPRQ", "mn", "x"));
  EXPECT_EQ(registry.ReadString("Software\\TWLPRQ", "mn"), std::nullopt);
}

TEST_F(RegistryFileTest, FileThatCannotBeReadRefusesWrites) {
  // Unlike a file that does not parse, something that cannot be read at all must not be moved
  // aside or replaced.
  fs::create_directories(file_);  // a folder where the file should be
  EXPECT_FALSE(registry_.WriteString("Software\\TWLPRQ", "mn", "x"));
  EXPECT_TRUE(fs::is_directory(file_));
}

}  // namespace
