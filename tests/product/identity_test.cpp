#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>

#include "product/installer_profile.h"
#include "platform/file_version_note.h"
#include "platform/registry_file.h"
#include "product/identity.h"
#include "sys/text.h"
#include "tests/support/child_process.h"
#include "tests/support/isolated_home.h"

// This test program carries a version the way the installer does; 091 is read as the number 91.
PLATFORM_FILE_VERSION(1, 25, 6, 91);

namespace {

TEST(OsVersionCode, MapsEveryRowOfTheTable) {
  const struct {
    int major, minor, code;
  } cases[] = {
      {5, 0, 0}, {5, 1, 1}, {5, 2, 3}, {5, 3, 4}, {5, 9, 4}, {6, 0, 2}, {6, 2, 5},
      {6, 1, 4}, {6, 3, 4}, {6, 4, 4}, {10, 0, 4}, {4, 0, 4}, {0, 0, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(product::OsVersionCodeFor(c.major, c.minor), c.code) << c.major << "." << c.minor;
}

TEST(OsName, MapsCodesAndTheWindows11Boundary) {
  const struct {
    int code;
    std::optional<std::uint32_t> build;
    const char* name;
  } cases[] = {
      {0, std::nullopt, "winXP"},  {1, std::nullopt, "winXP"}, {2, std::nullopt, "winXP"},
      {3, std::nullopt, "winXP"},  {4, std::nullopt, "win7"},  {5, std::nullopt, "win10"},
      {5, 9600, "win10"},          {5, 19045, "win10"},        {5, 21999, "win10"},
      {5, 22000, "win11"},         {5, 26100, "win11"},
      // Only the low 16 bits of the build number count.
      {5, 0xF0000000u | 22631u, "win11"}, {5, 0x00010000u | 100u, "win10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(product::OsNameFor(c.code, c.build), c.name) << c.code << " " << c.build.value_or(0);
  }
  EXPECT_EQ(product::GetOsName(), "linux");
}

TEST(OsBits, SixtyFourOnlyForAmd64AndIa64) {
  EXPECT_EQ(product::OsBitsFor(9), 64);   // x86-64
  EXPECT_EQ(product::OsBitsFor(6), 64);   // IA-64
  EXPECT_EQ(product::OsBitsFor(12), 32);  // ARM64 counts as 32, as the rule gives
  EXPECT_EQ(product::OsBitsFor(0), 32);
  EXPECT_EQ(product::OsBitsFor(5), 32);
}

TEST(GuidText, ThirdGroupLowerCaseRestUpperCase) {
  const std::array<std::uint8_t, 16> bytes = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xEF, 0xDE,
                                              0xAB, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xEF};
  EXPECT_EQ(product::FormatGuidText(bytes), "{12345678-9ABC-deef-ABCD-0123456789EF}");
  const std::string fresh = product::MakeGuidText();
  EXPECT_EQ(fresh.size(), 38u);
  EXPECT_TRUE(std::regex_match(fresh, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << fresh;
  EXPECT_NE(fresh, product::MakeGuidText());
}

TEST(LocalTimeStamp, FormatsLocalTimeWithMilliseconds) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  // 2024-03-05 06:07:09.042 UTC is 14:07:09 in Shanghai.
  const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(1709618829042LL));
  EXPECT_EQ(product::LocalTimeStamp(t), "2024-03-05 14:07:09 042");
  const auto early = std::chrono::system_clock::time_point(std::chrono::milliseconds(1704038400005LL));
  EXPECT_EQ(product::LocalTimeStamp(early), "2024-01-01 00:00:00 005");
  EXPECT_TRUE(std::regex_match(product::LocalTimeStamp(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3})")));
}

TEST(FileNameFields, FollowTheNameRules) {
  const struct {
    const char* path;
    const char* setupName;  // UTF-8; compared after conversion from code page 936
    const char* channelPos;
    const char* bdvid;
  } cases[] = {
      {"/opt/installer_1001_abc.exe", "installer_1001_abc", "1001", "abc"},
      {"/x/Setup_CH01_AbC.exe", "Setup_CH01_AbC", "ch01", "abc"},
      {"/x/Setup_CH01_77.exe", "Setup_CH01_77", "ch01", "77"},
      {"/x/installer.exe", "installer", "empty", "empty"},
      {"/x/Setup.exe", "Setup", "empty", "empty"},
      {"/x/installer__abc.exe", "installer__abc", "", "abc"},
      {"/x/Setup_1001.exe", "Setup_1001", "1001", "empty"},
      {"/x/Setup_a_b_c_d.exe", "Setup_a_b_c_d", "a", "b"},
      {"/x/setup.v2_CH_9.exe", "setup.v2_CH_9", "ch", "9"},
      {"/x/_lead_X.exe", "_lead_X", "lead", "x"},
      {"/x/Setup_trail_.exe", "Setup_trail_", "trail", "empty"},
      {"/x/Setup_CH 01_7 (1).exe", "Setup_CH 01_7 (1)", "ch 01", "7 (1)"},
      {"/x/安装程序_渠道A_编号B.exe", "安装程序_渠道A_编号B", "渠道a", "编号b"},
      {"/x/noext", "noext", "empty", "empty"},
      {"/dir.with.dots/Setup_X_Y", "Setup_X_Y", "x", "y"},
  };
  for (const auto& c : cases) {
    const product::FileNameFields f = product::FileNameFieldsOf(c.path);
    EXPECT_EQ(sys::FromAnsi(f.setupName), c.setupName) << c.path;
    EXPECT_EQ(sys::FromAnsi(f.channelPos), c.channelPos) << c.path;
    EXPECT_EQ(sys::FromAnsi(f.bdvid), c.bdvid) << c.path;
  }
}

TEST(SetupVersion, ReadsTheVersionCarriedByTheExecutable) {
  EXPECT_EQ(product::GetSetupVersion("/proc/self/exe"), "1.25.6.91");
  EXPECT_EQ(product::GetSetupVersion("/nonexistent/installer"), "");
}

class MachineIdTest : public testsupport::IsolatedHomeTest {};

TEST_F(MachineIdTest, MadeOnceAndReadBackByASecondProcess) {
  const auto regPath = platform::RegistryFile::DefaultPath();
  const auto made = home_.root() / "made-id.txt";
  ASSERT_EQ(testsupport::RunInChild([&] {
              platform::RegistryFile registry(regPath);
              std::ofstream(made) << product::LoadOrCreateMachineId(registry, "Software\\TWLPRQ");
              return 0;
            }),
            0);
  const std::string first = testsupport::ReadFile(made);
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;

  platform::RegistryFile registry(regPath);
  EXPECT_EQ(product::LoadOrCreateMachineId(registry, "Software\\TWLPRQ"), first);
  EXPECT_EQ(registry.ReadString("Software\\TWLPRQ", "mn"), first);
}

TEST_F(MachineIdTest, UnwritableRegistryStillGivesAnIdentifierForThisRun) {
  // A registry file under a plain file: no one, not even root, can create it.
  const auto blocker = home_.root() / "not-a-folder";
  testsupport::WriteFile(blocker, "x");
  platform::RegistryFile registry(blocker / "sub" / "HKEY_CURRENT_USER.reg");
  const std::string first = product::LoadOrCreateMachineId(registry, "Software\\TWLPRQ");
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  // Nothing was stored, so the next run makes another identifier.
  EXPECT_NE(product::LoadOrCreateMachineId(registry, "Software\\TWLPRQ"), first);
}

TEST_F(MachineIdTest, CorruptRegistryFileIsKeptAndANewIdentifierMade) {
  const auto regPath = platform::RegistryFile::DefaultPath();
  testsupport::WriteFile(regPath, "this is not a registry file\n[unterminated\n\"x\"=\n");
  platform::RegistryFile registry(regPath);
  const std::string id = product::LoadOrCreateMachineId(registry, "Software\\TWLPRQ");
  EXPECT_EQ(id.size(), 32u);
  bool keptAside = false;
  for (const auto& entry : std::filesystem::directory_iterator(regPath.parent_path())) {
    if (testsupport::ReadFile(entry.path()).find("this is not a registry file") != std::string::npos) keptAside = true;
  }
  EXPECT_TRUE(keptAside);
  EXPECT_EQ(platform::RegistryFile(regPath).ReadString("Software\\TWLPRQ", "mn"), id);
}

TEST_F(MachineIdTest, IdentityIsComputedFromItsSources) {
  product::InstallerProfile profile = product::CompiledProfile();
  platform::RegistryFile registry(platform::RegistryFile::DefaultPath());
  ASSERT_TRUE(registry.WriteString("Software\\TWLPRQ", "mn", "0123456789abcdef0123456789abcdef"));
  product::IdentitySources sources;
  sources.registry = &registry;
  sources.executable = "/home/u/Downloads/Setup_CH01_AbC.exe";
  sources.processorArchitecture = 9;
  sources.osName = "linux";
  sources.setupVersion = "1.25.6.91";
  const product::Identity id = product::ComputeIdentity(profile, sources);
  EXPECT_EQ(id.machineId, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(id.osBits, 64);
  EXPECT_EQ(id.setupName, "Setup_CH01_AbC");
  EXPECT_EQ(id.channelPos, "ch01");
  EXPECT_EQ(id.bdvid, "abc");
  EXPECT_EQ(id.osName, "linux");
  EXPECT_EQ(id.setupVersion, "1.25.6.91");
  EXPECT_EQ(id.appVersion, id.setupVersion);
  EXPECT_EQ(id.appId, profile.appId);
}

}  // namespace
