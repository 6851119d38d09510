#include "sys/process/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "sys/process/desktop_session.h"
#include "sys/process/spawn.h"
#include "tests/support/isolated_home.h"
#include "tests/sys/process/probe_support.h"

namespace {

namespace fs = std::filesystem;
using processtest::ProbeReport;

// What the calls below hand on: this process's environment as each test has set it.
sys::Environment Env() { return sys::Environment::OfThisProcess(); }

class LaunchTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    report_ = home_.root() / "probe-report";
    setenv("PROBE_OUT", report_.c_str(), 1);
    setenv("DISPLAY", ":99", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SUDO_UID");
    unsetenv("PKEXEC_UID");
  }

  // A folder a user could pick: blanks, quotes, "%", "$", a backquote and a backslash.
  fs::path AwkwardFolder() const { return home_.home() / "My Apps \"q\" 100% $HOME `id` a\\b"; }

  // No report after a while: the program did not start (nothing to wait for when it did not).
  bool NoReportAppears() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return !fs::exists(report_);
  }

  fs::path report_;
};

TEST_F(LaunchTest, StartsExactlyTheProgramAtAPathWithBlanksAndQuotes) {
  const fs::path folder = AwkwardFolder();
  const fs::path program = folder / "Brellix.exe";
  processtest::InstallProbe(program);
  // A decoy that a shell splitting the path at its first blank would run instead.
  processtest::InstallProbe(home_.home() / "My");

  // A descriptor without close-on-exec must not reach the program.
  const int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);

  ASSERT_TRUE(sys::LaunchAsDesktopUser(program.string(), folder.string(), Env()));
  ProbeReport report;
  ASSERT_TRUE(processtest::WaitForReport(report_, report));
  close(leaked);

  EXPECT_EQ(report.args, std::vector<std::string>{program.string()});
  EXPECT_EQ(report.cwd, folder.string());
  // A session of its own (not leading it, so it can never take a controlling terminal): the
  // installer's terminal closing does not end the product.
  EXPECT_NE(report.sid, static_cast<long>(getsid(0)));
  EXPECT_NE(report.sid, report.pid);
  EXPECT_TRUE(report.extraFds.empty()) << "first inherited descriptor: " << report.extraFds.front();
  // Nothing of ours is left to reap: the intermediate child was reaped and the program was
  // adopted by init.
  EXPECT_TRUE(processtest::ChildrenOfThisProcess(false).empty());
}

// The installer changes its own environment after start (the toolkit sets GDK_GL=disable for its
// first frame); every way of starting a program hands on the environment it is given instead.
TEST_F(LaunchTest, ProgramsGetTheGivenEnvironmentNotTheCurrentOne) {
  const fs::path bin = home_.root() / "bin";
  processtest::InstallProbe(bin / "Brellix.exe");
  processtest::InstallProbe(bin / "regsvr32");
  setenv("PATH", bin.c_str(), 1);
  unsetenv("GDK_GL");
  setenv("VANTORIA_DESKTOP_VALUE", "a=b c", 1);
  const sys::Environment given = Env();
  setenv("GDK_GL", "disable", 1);
  unsetenv("VANTORIA_DESKTOP_VALUE");
  setenv("DISPLAY", "", 1);  // the given one still names a display

  const std::string program = (bin / "Brellix.exe").string();
  struct Case {
    const char* what;
    std::function<bool()> start;
  };
  const Case cases[] = {
      {"product", [&] { return sys::LaunchAsDesktopUser(program, bin.string(), given); }},
      {"open", [&] { return sys::ShellOpen(program, "--x", given); }},
      {"dll", [&] { return sys::RegisterDll("/a/b.dll", given); }},
      {"hidden", [&] { return sys::RunHidden("Brellix.exe", "", "", given); }},
  };
  for (const Case& c : cases) {
    fs::remove(report_);
    ASSERT_TRUE(c.start()) << c.what;
    ProbeReport report;
    ASSERT_TRUE(processtest::WaitForReport(report_, report)) << c.what;
    EXPECT_EQ(report.env, given.entries()) << c.what;
    EXPECT_EQ(std::count(report.env.begin(), report.env.end(), "VANTORIA_DESKTOP_VALUE=a=b c"), 1) << c.what;
    for (const std::string& entry : report.env) EXPECT_NE(entry.rfind("GDK_GL=", 0), 0u) << c.what;
  }
}

TEST_F(LaunchTest, NoGraphicalSessionStartsNothing) {
  const fs::path program = home_.home() / "app" / "Brellix.exe";
  processtest::InstallProbe(program);
  struct Case {
    const char* display;
    const char* wayland;
    bool starts;
  };
  const Case cases[] = {
      {nullptr, nullptr, false},
      {"", "", false},
      {nullptr, "wayland-0", true},
      {":0", nullptr, true},
  };
  for (const Case& c : cases) {
    fs::remove(report_);
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(sys::LaunchAsDesktopUser(program.string(), program.parent_path().string(), Env()), c.starts);
    if (c.starts) {
      ProbeReport report;
      EXPECT_TRUE(processtest::WaitForReport(report_, report));
    } else {
      EXPECT_TRUE(NoReportAppears());
    }
  }
}

TEST_F(LaunchTest, FailedStartsAreFalseAndLeaveNoZombie) {
  const fs::path program = home_.home() / "app" / "Brellix.exe";
  processtest::InstallProbe(program);
  testsupport::WriteFile(home_.home() / "app" / "data.txt", "not a program");
  fs::permissions(home_.home() / "app" / "data.txt", fs::perms::owner_all);

  EXPECT_FALSE(sys::LaunchAsDesktopUser((home_.home() / "app" / "missing.exe").string(), home_.home().string(), Env()));
  EXPECT_FALSE(sys::LaunchAsDesktopUser(program.string(), (home_.home() / "no such folder").string(), Env()));
  // Executable bit but no valid image.
  EXPECT_FALSE(sys::LaunchAsDesktopUser((home_.home() / "app" / "data.txt").string(), home_.home().string(), Env()));
  EXPECT_TRUE(NoReportAppears());
  EXPECT_TRUE(processtest::ChildrenOfThisProcess(true).empty());
  EXPECT_TRUE(processtest::ChildrenOfThisProcess(false).empty());
}

TEST_F(LaunchTest, ShellOpenStartsAnExecutableWithItsParametersSplit) {
  const fs::path program = AwkwardFolder() / "post run.exe";
  processtest::InstallProbe(program);
  ASSERT_TRUE(sys::ShellOpen(program.string(), "--mode fast \"two words\" regdll=\"/a b/c.dll\" $HOME;`id`", Env()));
  ProbeReport report;
  ASSERT_TRUE(processtest::WaitForReport(report_, report));
  EXPECT_EQ(report.args, (std::vector<std::string>{program.string(), "--mode", "fast", "two words", "regdll=/a b/c.dll",
                                                   "$HOME;`id`"}));
  EXPECT_TRUE(processtest::ChildrenOfThisProcess(false).empty());
}

TEST_F(LaunchTest, ShellOpenHandsOtherFilesToXdgOpen) {
  const fs::path document = AwkwardFolder() / "readme.txt";
  testsupport::WriteFile(document, "text");
  const fs::path bin = home_.root() / "bin";

  setenv("PATH", bin.c_str(), 1);
  EXPECT_FALSE(sys::ShellOpen(document.string(), "ignored", Env()));  // no xdg-open anywhere

  processtest::InstallProbe(bin / "xdg-open");
  ASSERT_TRUE(sys::ShellOpen(document.string(), "ignored", Env()));
  ProbeReport report;
  ASSERT_TRUE(processtest::WaitForReport(report_, report));
  EXPECT_EQ(report.args, (std::vector<std::string>{(bin / "xdg-open").string(), document.string()}));
}

TEST_F(LaunchTest, RegisterDllRunsRegsvr32FromPathSilently) {
  const fs::path bin = home_.root() / "wine bin";
  const fs::path dll = AwkwardFolder() / "sub\"x.dll";

  setenv("PATH", (std::string("relative:") + bin.string()).c_str(), 1);
  EXPECT_FALSE(sys::RegisterDll(dll.string(), Env()));
  EXPECT_TRUE(NoReportAppears());

  processtest::InstallProbe(bin / "regsvr32");
  ASSERT_TRUE(sys::RegisterDll(dll.string(), Env()));
  ProbeReport report;
  ASSERT_TRUE(processtest::WaitForReport(report_, report));
  EXPECT_EQ(report.args, (std::vector<std::string>{(bin / "regsvr32").string(), "/s", dll.string()}));
}

TEST_F(LaunchTest, RunHiddenFindsTheProgramOrUsesTheOneGiven) {
  const fs::path bin = home_.root() / "bin";
  processtest::InstallProbe(bin / "tool");
  setenv("PATH", bin.c_str(), 1);

  ASSERT_TRUE(sys::RunHidden("tool /x \"a b\"", "", home_.root().string(), Env()));
  ProbeReport report;
  ASSERT_TRUE(processtest::WaitForReport(report_, report));
  EXPECT_EQ(report.args, (std::vector<std::string>{"tool", "/x", "a b"}));
  EXPECT_EQ(report.cwd, home_.root().string());

  fs::remove(report_);
  ASSERT_TRUE(sys::RunHidden("\"shown name\" arg", (bin / "tool").string(), "", Env()));
  ASSERT_TRUE(processtest::WaitForReport(report_, report));
  EXPECT_EQ(report.args, (std::vector<std::string>{"shown name", "arg"}));

  EXPECT_FALSE(sys::RunHidden("absent-tool /x", "", "", Env()));
  EXPECT_FALSE(sys::RunHidden("", "", "", Env()));
}

// Root installing on behalf of a sudo or pkexec user: the product runs as that user.
class DesktopUserTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    // The other user must be able to reach the program and write its report.
    for (fs::path p = home_.root(); p != p.root_path(); p = p.parent_path()) {
      struct stat info {};
      if (stat(p.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0) chmod(p.c_str(), info.st_mode | 0711);
    }
    const fs::path shared = home_.root() / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    report_ = shared / "report";
    setenv("PROBE_OUT", report_.c_str(), 1);
    program_ = shared / "Brellix.exe";
    processtest::InstallProbe(program_);
    fs::permissions(program_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  }

  fs::path program_;
};

TEST_F(DesktopUserTest, DropsToTheSudoUser) {
  setenv("SUDO_UID", "65534", 1);  // nobody
  ASSERT_TRUE(sys::LaunchAsDesktopUser(program_.string(), program_.parent_path().string(), Env()));
  ProbeReport report;
  ASSERT_TRUE(processtest::WaitForReport(report_, report));
  EXPECT_EQ(report.uid, 65534);
}

TEST_F(DesktopUserTest, DropsToThePkexecUser) {
  setenv("PKEXEC_UID", "65534", 1);
  ASSERT_TRUE(sys::LaunchAsDesktopUser(program_.string(), program_.parent_path().string(), Env()));
  ProbeReport report;
  ASSERT_TRUE(processtest::WaitForReport(report_, report));
  EXPECT_EQ(report.uid, 65534);
}

TEST_F(DesktopUserTest, AnUnknownUserStartsNothingRatherThanRunningAsRoot) {
  for (const char* uid : {"4000000000", "12x", "-1"}) {
    setenv("SUDO_UID", uid, 1);
    EXPECT_FALSE(sys::LaunchAsDesktopUser(program_.string(), program_.parent_path().string(), Env())) << uid;
  }
  EXPECT_TRUE(NoReportAppears());
}

}  // namespace
