#include "install/record/install_record.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "tests/support/isolated_home.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class InstallRecordTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    // The zone belongs to the whole process and one test changes it, so each test starts again
    // from UTC. tzset makes the C library pick up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // Builds the moment from UTC fields; sys_days counts days since the epoch without any time zone.
  static system_clock::time_point At(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
    return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
  }

  product::InstallContextPtr Context(const std::string& dir) const {
    auto context = std::make_shared<product::InstallContext>();
    product::Identity identity;
    identity.osBits = 64;
    identity.setupName = "Corvandel_abc_def";
    identity.setupVersion = "1.25.6.91";
    identity.appId = "qmvt";
    identity.channelPos = "abc";
    identity.appVersion = "1.25.6.91";
    identity.osName = "linux";
    identity.bdvid = "def";
    identity.machineId = "0123456789abcdef0123456789abcdef";
    context->SetIdentity(identity);
    context->SetInstallDir(dir);
    return context;
  }
};

TEST_F(InstallRecordTest, TimeHasMillisecondsAndZeroPadding) {
  EXPECT_EQ(install::InstallTimeText(At(2025, 3, 2, 9, 5, 3, 7)), "2025-03-02 09:05:03 007");
  EXPECT_EQ(install::InstallTimeText(At(1999, 12, 31, 23, 59, 59, 999)), "1999-12-31 23:59:59 999");
  // The same moment, 09:05 UTC, must now read 17:05, eight hours ahead, which shows that the text
  // is local time.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  EXPECT_EQ(install::InstallTimeText(At(2025, 3, 2, 9, 5, 3, 7)), "2025-03-02 17:05:03 007");
}

TEST_F(InstallRecordTest, WritesTheNineKeys) {
  const fs::path dir = home_.dataHome() / "Corvandel";
  fs::create_directories(dir);
  install::WriteInstallRecord(*Context(dir.string() + "/"), At(2025, 3, 2, 9, 5, 3, 7));
  EXPECT_EQ(testsupport::ReadFile(dir / "main.ini"),
            "[info]\nInstDt=2025-03-02 09:05:03 007\nsetup=Corvandel_abc_def\npackdt=1.25.6.91\nbdvid=def\n"
            "[uinfo]\nmid=0123456789abcdef0123456789abcdef\npos=abc\nos=linux\nver=1.25.6.91\napp=qmvt\n");
}

TEST_F(InstallRecordTest, RewritesInPlaceAndKeepsForeignKeys) {
  const fs::path dir = home_.home() / "A Folder";
  // The existing file holds a comment, an old InstDt, an unknown key and an unknown section, so a
  // plain overwrite would fail the checks below.
  testsupport::WriteFile(dir / "main.ini", "; product notes\n[info]\nInstDt=old\nchannel=keep me\n[other]\nx=1\n");
  install::WriteInstallRecord(*Context(dir.string() + "/"), At(2025, 3, 2, 9, 5, 3, 7));
  const std::string text = testsupport::ReadFile(dir / "main.ini");
  // Searching for the four lines as one piece also proves their order: InstDt changes where it
  // stood, between the section header and the foreign key.
  EXPECT_NE(text.find("; product notes\n[info]\nInstDt=2025-03-02 09:05:03 007\nchannel=keep me\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("[other]\nx=1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("old"), std::string::npos) << text;
}

TEST_F(InstallRecordTest, NarrowValuesFromTheFileNameAreStoredAsText) {
  auto context = std::make_shared<product::InstallContext>();
  product::Identity identity;
  identity.setupName = "\xD6\xD0\xCE\xC4_x";  // "中文_x" in code page 936
  identity.channelPos = "empty";
  identity.bdvid = "empty";
  context->SetIdentity(identity);
  const fs::path dir = home_.home() / "d";
  fs::create_directories(dir);
  context->SetInstallDir(dir.string());
  install::WriteInstallRecord(*context, At(2025, 1, 1, 0, 0, 0, 0));
  const std::string text = testsupport::ReadFile(dir / "main.ini");
  EXPECT_NE(text.find("setup=中文_x\n"), std::string::npos) << text;
  EXPECT_NE(text.find("pos=empty\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bdvid=empty\n"), std::string::npos) << text;
}

}  // namespace
