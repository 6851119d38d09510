/*
 * Checks WriteIniString by comparing whole files before and after a write. The tables cover where
 * a new key or section goes, which text is left alone, and which input is refused with the file
 * unchanged. Further tests look at the file mode, leftover files and a missing folder.
 */
#include "platform/ini_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/isolated_home.h"

namespace {
namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

struct IniCase {
  const char* label;
  // An empty string is different from nullopt: the file then exists with no content.
  std::optional<std::string> before;  // nullopt: no file
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class IniFileTest : public testsupport::IsolatedHomeTest {
 protected:
  fs::path file_ = home_.dataHome() / "Corvandel" / "main.ini";
};

TEST_F(IniFileTest, BehavesLikeWritePrivateProfileString) {
  // A replaced line is rewritten whole with the caller's spelling, so "  MID = old" becomes
  // "mid=new", while the section header keeps its own. A new key goes after the last non-blank
  // line of its section, and an added line takes over the CRLF endings of the file.
  const IniCase cases[] = {
      {"new file", std::nullopt, "Install", "mid", "abc", "[Install]\nmid=abc\n"},
      {"empty file", "", "Install", "mid", "abc", "[Install]\nmid=abc\n"},
      {"new section at the end", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
      {"last line without newline", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
      {"replace keeps the rest", "; comment\n[A]\nx=1\n  other = keep  \n[B]\nx=9\n", "A", "x", "new",
       "; comment\n[A]\nx=new\n  other = keep  \n[B]\nx=9\n"},
      {"names ignore case and blanks", "[ Install ]\n  MID = old\n", "install", "mid", "new", "[ Install ]\nmid=new\n"},
      {"new key before the blank lines", "[A]\nx=1\n\n[B]\nz=3\n", "A", "y", "2", "[A]\nx=1\ny=2\n\n[B]\nz=3\n"},
      {"key in another section is not touched", "[A]\nk=1\n[B]\n", "B", "k", "2", "[A]\nk=1\n[B]\nk=2\n"},
      {"commented key is not a key", "[A]\n;x=1\n", "A", "x", "2", "[A]\n;x=1\nx=2\n"},
      {"windows line endings kept", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"empty section header line", "[A]\n", "A", "x", "1", "[A]\nx=1\n"},
      {"chinese values", std::nullopt, "安装", "路径", "/home/用户/Corvandel/", "[安装]\n路径=/home/用户/Corvandel/\n"},
      {"empty value", "[A]\nx=1\n", "A", "x", "", "[A]\nx=\n"},
  };
  for (const auto& c : cases) {
    // Clears what the previous case wrote, so that a nullopt case starts with no file.
    fs::remove(file_);
    if (c.before) WriteFile(file_, *c.before);
    // WriteIniString does not create folders, and a nullopt case has no file written first to
    // provide one.
    fs::create_directories(file_.parent_path());
    EXPECT_TRUE(platform::WriteIniString(file_, c.section, c.key, c.value)) << c.label;
    EXPECT_EQ(ReadFile(file_), c.after) << c.label;
  }
}

TEST_F(IniFileTest, RefusesWhatWouldBreakTheFile) {
  const std::string before = "[A]\nx=1\n";
  WriteFile(file_, before);
  // A line break would start a new line in the file, a ] would end the section header early, and
  // an = would move the split between key and value. A key of blanks counts as empty.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"A", "x", "two\nlines"}, {"A", "x", "cr\r"}, {"A\nB", "x", "1"}, {"A]", "x", "1"},
      {"A", "k=v", "1"},        {"A", "", "1"},     {"A", "  ", "1"},
  };
  for (const auto& [section, key, value] : cases) {
    EXPECT_FALSE(platform::WriteIniString(file_, section, key, value)) << section << "/" << key << "/" << value;
  }
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(IniFileTest, KeepsPermissionsAndLeavesNoTemporaryFiles) {
  WriteFile(file_, "[A]\nx=1\n");
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  ASSERT_TRUE(platform::WriteIniString(file_, "A", "x", "2"));
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  // The mask also covers the set-id and sticky bits, so a stray one would fail the test.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file_.parent_path())) ++entries;
  // The one entry is main.ini itself; a temporary file left by the write would make it two.
  EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, MissingFolderIsAnError) {
  EXPECT_FALSE(platform::WriteIniString(home_.root() / "no/such/folder/main.ini", "A", "x", "1"));
}

}  // namespace
