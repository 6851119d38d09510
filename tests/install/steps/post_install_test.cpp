#include "install/post_install/post_install.h"

#include <gtest/gtest.h>

#include "product/installer_profile.h"
#include "sys/process/command_line.h"
#include "tests/support/isolated_home.h"

namespace {

namespace fs = std::filesystem;

// What would have been started, in order.
struct Recorded {
  std::vector<std::string> calls;

  // The callbacks capture this, so the launcher must not outlive the Recorded object it came from.
  // Run keeps both within one call.
  sys::ProcessLauncher Launcher() {
    return sys::ProcessLauncher{
        [this](const std::string& program, const std::string& folder) {
          calls.push_back("launch " + program + " in " + folder);
          return true;
        },
        [this](const std::string& file, const std::string& parameters) {
          calls.push_back("open " + file + " [" + parameters + "]");
          return true;
        },
        [this](const std::string& dll) {
          calls.push_back("regdll " + dll);
          return false;  // a failed registration must not stop the next
        },
    };
  }
};

class PostInstallTest : public testsupport::IsolatedHomeTest {
 protected:
  std::vector<std::string> Run(const product::InstallerProfile& profile, int osBits) {
    Recorded recorded;
    install::PostInstall(profile, dir_, osBits, recorded.Launcher());
    return recorded.calls;
  }

  product::InstallerProfile profile_ = product::CompiledProfile();
  std::string dir_ = (home_.home() / "Install Dir").string() + "/";
};

TEST_F(PostInstallTest, TheShippedProfileStartsNothing) {
  EXPECT_TRUE(Run(profile_, 32).empty());
  EXPECT_TRUE(Run(profile_, 64).empty());
}

TEST_F(PostInstallTest, DllListsByWidth) {
  struct Case {
    const char* regDlls;
    const char* regDlls64;
    const char* regDllsAll;
    int osBits;
    std::vector<std::string> registered;
  };
  const Case cases[] = {
      {"a.dll||b.dll|", "", "", 32, {"a.dll", "b.dll"}},
      {"|a.dll||b.dll|", "", "", 64, {"a.dll", "b.dll"}},
      {"a.dll", "b.dll", "", 64, {"b.dll"}},
      {"a.dll", "b.dll", "", 32, {"a.dll"}},
      {"", "b.dll", "", 64, {}},  // a 64-bit list alone does nothing
      {"", "", "c.dll||d.dll|", 32, {"c.dll", "d.dll"}},
      {"a.dll", "b.dll|x.dll", "c.dll", 64, {"b.dll", "x.dll", "c.dll"}},
      {"|||", "", "|", 32, {}},
  };
  for (const Case& c : cases) {
    product::InstallerProfile profile = profile_;
    profile.regDlls = c.regDlls;
    profile.regDlls64 = c.regDlls64;
    profile.regDllsAll = c.regDllsAll;
    std::vector<std::string> expected;
    for (const std::string& dll : c.registered) expected.push_back("regdll " + dir_ + dll);
    EXPECT_EQ(Run(profile, c.osBits), expected) << c.regDlls << " / " << c.regDlls64 << " / " << c.regDllsAll << " @"
                                                << c.osBits;
  }
}

TEST_F(PostInstallTest, CompanionProgramTwiceThenFurtherProgramThenDlls) {
  product::InstallerProfile profile = profile_;
  profile.relateFileTool = "tools/relate.exe";
  profile.relateDll32 = "rel32.dll";
  profile.relateDll64 = "rel64.dll";
  profile.postRunExe = "after.exe";
  profile.postRunArgs = "--first-run \"x y\"";
  profile.regDlls = "a.dll";
  profile.regDllsAll = "c.dll";
  testsupport::WriteFile(dir_ + "tools/relate.exe", "#!/bin/sh\n");

  const std::string tool = dir_ + "tools/relate.exe";
  std::vector<std::string> calls = Run(profile, 64);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], "open " + tool + " [relatefile]");
  EXPECT_EQ(calls[2], "open " + dir_ + "after.exe [--first-run \"x y\"]");
  EXPECT_EQ(calls[3], "regdll " + dir_ + "a.dll");
  EXPECT_EQ(calls[4], "regdll " + dir_ + "c.dll");
  // The second start carries one "regdll=" argument with the DLL's full path, blanks and all.
  const std::string prefix = "open " + tool + " [";
  ASSERT_EQ(calls[1].rfind(prefix, 0), 0u) << calls[1];
  const std::string parameters = calls[1].substr(prefix.size(), calls[1].size() - prefix.size() - 1);
  EXPECT_EQ(sys::SplitArguments(parameters), std::vector<std::string>{"regdll=" + dir_ + "rel64.dll"});

  calls = Run(profile, 32);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(sys::SplitArguments(calls[1].substr(prefix.size(), calls[1].size() - prefix.size() - 1)),
            std::vector<std::string>{"regdll=" + dir_ + "rel32.dll"});

  // An empty DLL name for this width still starts the companion with the folder alone.
  profile.relateDll64.clear();
  calls = Run(profile, 64);
  EXPECT_EQ(sys::SplitArguments(calls[1].substr(prefix.size(), calls[1].size() - prefix.size() - 1)),
            std::vector<std::string>{"regdll=" + dir_});
}

TEST_F(PostInstallTest, AMissingCompanionIsSkippedAndTheRestStillRuns) {
  product::InstallerProfile profile = profile_;
  profile.relateFileTool = "relate.exe";  // not in the install folder
  profile.relateDll64 = "rel64.dll";
  profile.postRunExe = "after.exe";       // started without checking that it exists
  profile.regDlls = "a.dll";
  EXPECT_EQ(Run(profile, 64), (std::vector<std::string>{"open " + dir_ + "after.exe []", "regdll " + dir_ + "a.dll"}));
}

}  // namespace
