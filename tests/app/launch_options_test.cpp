#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <string_view>
#include <vector>

#include "app/exit_codes.h"

namespace {

using app::LaunchOptions;
using Mode = app::LaunchOptions::Mode;

app::ParsedLaunchOptions Parse(std::vector<std::string_view> args) { return app::ParseLaunchOptions(args); }

struct Accepted {
  std::vector<std::string_view> args;
  Mode mode;
  std::string dir;
  bool launch;
};

TEST(LaunchOptionsTest, AcceptedCommandLines) {
  const std::vector<Accepted> cases = {
      {{}, Mode::kWindow, "", false},
      {{"--unattended"}, Mode::kUnattended, "", false},
      {{"--unattended", "--dir=/opt/x"}, Mode::kUnattended, "/opt/x", false},
      {{"--dir", "/srv/my apps", "--unattended"}, Mode::kUnattended, "/srv/my apps", false},
      {{"--unattended", "--launch", "--dir=/tmp/软件"}, Mode::kUnattended, "/tmp/软件", true},
      {{"--help"}, Mode::kHelp, "", false},
      {{"--version"}, Mode::kVersion, "", false},
      {{"--licence"}, Mode::kLicence, "", false},
  };
  for (const Accepted& c : cases) {
    const app::ParsedLaunchOptions parsed = Parse(c.args);
    ASSERT_FALSE(parsed.error) << *parsed.error;
    EXPECT_EQ(parsed.options.mode, c.mode);
    EXPECT_EQ(parsed.options.dir, c.dir);
    EXPECT_EQ(parsed.options.launch, c.launch);
  }
}

struct Refused {
  std::vector<std::string_view> args;
  std::string_view says;  // a part of the error line
};

TEST(LaunchOptionsTest, RefusedCommandLinesSayWhy) {
  const std::vector<Refused> cases = {
      {{"--silent"}, "unknown option --silent"},
      {{"-x"}, "unknown option"},
      {{"--unattended", "--dir"}, "--dir needs a value"},
      {{"--unattended", "--dir="}, "--dir needs a folder"},
      {{"--unattended", "--dir=relative/path"}, "absolute folder, not relative/path"},
      {{"--unattended", "--dir", "--launch"}, "absolute folder, not --launch"},
      {{"--unattended", "--dir=/a", "--dir=/b"}, "--dir is given twice"},
      {{"--unattended", "--unattended"}, "twice"},
      {{"--dir=/opt"}, "go with --unattended"},
      {{"--launch"}, "go with --unattended"},
      {{"--unattended", "--help"}, "go alone"},
      {{"--unattended", "extra"}, "unexpected argument extra"},
      {{"--help=yes"}, "--help=yes"},
  };
  for (const Refused& c : cases) {
    const app::ParsedLaunchOptions parsed = Parse(c.args);
    ASSERT_TRUE(parsed.error) << "accepted: " << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(parsed.error->find(c.says), std::string::npos) << *parsed.error;
    EXPECT_EQ(parsed.error->find('\n'), std::string::npos) << "one line";
  }
}

TEST(LaunchOptionsTest, EachCallReadsOnlyItsOwnArguments) {
  ASSERT_TRUE(Parse({"--bogus"}).error);
  const app::ParsedLaunchOptions after = Parse({"--unattended"});
  EXPECT_FALSE(after.error);
  EXPECT_EQ(after.options.mode, Mode::kUnattended);
}

TEST(LaunchOptionsTest, UsageNamesTheLicenceAndEveryExitCode) {
  const std::string usage = app::UsageText("VantoriaSetup");
  EXPECT_NE(usage.find("accepting the licence agreement"), std::string::npos);
  EXPECT_NE(usage.find("--licence"), std::string::npos);
  for (const app::ExitCodeMeaning& entry : app::ExitCodeMeanings()) {
    EXPECT_NE(usage.find(std::to_string(app::ToInt(entry.code)) + "  " + std::string(entry.meaning)), std::string::npos)
        << entry.meaning;
  }
}

TEST(ExitCodesTest, EveryFailureCauseHasTheCodeOfItsClass) {
  using install::JobFailureCause;
  using product::FailureCause;
  const std::vector<std::pair<FailureCause, app::ExitCode>> cases = {
      {FailureCause::kNetworkUnreachable, app::ExitCode::kNotDelivered},
      {FailureCause::kServerError, app::ExitCode::kNotDelivered},
      {FailureCause::kCertificateNotTrusted, app::ExitCode::kNotDelivered},
      {FailureCause::kNetworkLibraryMissing, app::ExitCode::kNotDelivered},
      {FailureCause::kSignatureMismatch, app::ExitCode::kNotTrusted},
      {FailureCause::kPackageDamaged, app::ExitCode::kDamaged},
      {FailureCause::kDiskFull, app::ExitCode::kNoSpace},
      {FailureCause::kFolderNotWritable, app::ExitCode::kNotWritten},
      {FailureCause::kWriteFailed, app::ExitCode::kNotWritten},
      {FailureCause::kCancelled, app::ExitCode::kStopped},
  };
  for (const auto& [cause, code] : cases) {
    EXPECT_EQ(app::ExitCodeOf(install::JobFailure(JobFailureCause::kPackageNotDelivered, "", cause)), code)
        << product::FailureCode(cause);
    EXPECT_FALSE(app::MeaningOf(code).empty());
  }
  // Distinct codes, none of them 0 but the success's.
  std::vector<int> seen;
  for (const app::ExitCodeMeaning& entry : app::ExitCodeMeanings()) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), app::ToInt(entry.code)), 0);
    seen.push_back(app::ToInt(entry.code));
  }
}

}  // namespace
