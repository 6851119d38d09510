#include "app/terminal_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using app::ExitCode;
using app::TerminalProgress;

struct Terminal {
  std::string out;
  std::string err;
  std::optional<ExitCode> ended;

  TerminalProgress Make(bool rewriting) {
    TerminalProgress::Outputs outputs;
    outputs.progress = [this](std::string_view text) { out += text; };
    outputs.problems = [this](std::string_view text) {
      // What a person sees when both streams are one terminal: the order of the writes.
      out += "<err>";
      err += text;
    };
    outputs.rewriting = rewriting;
    return TerminalProgress(outputs, "/opt/Corvandel/", [this](ExitCode code) { ended = code; },
                            "/home/someone/.cache/Corvandel/setup.log");
  }
};

// A whole installation: the download in 1 % steps, the extraction, the registration, the links.
void RunWholeInstallation(TerminalProgress& progress) {
  progress.Started("Vantoria");
  for (int i = 0; i <= 100; ++i) progress.OnDownloadProgress(2'000'000, i * 20'000);
  for (int p = 50; p <= 94; ++p) progress.SetProgress(p);
  progress.SetProgress(96);
  progress.SetProgress(97);
  progress.ShowFinishPage();
}

TEST(TerminalProgressTest, PlainOutputHasALineAtEachTenthAndNoCarriageReturn) {
  Terminal t;
  TerminalProgress progress = t.Make(false);
  RunWholeInstallation(progress);
  EXPECT_EQ(t.out.find('\r'), std::string::npos);
  EXPECT_EQ(t.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(t.out,
            "Installing Vantoria into /opt/Corvandel/\n"
            "Downloading the package\n"
            "Downloading the package:   0% (0.0 MB of 2.0 MB)\n"
            "Downloading the package:  10% (0.2 MB of 2.0 MB)\n"
            "Downloading the package:  20% (0.4 MB of 2.0 MB)\n"
            "Downloading the package:  30% (0.6 MB of 2.0 MB)\n"
            "Downloading the package:  40% (0.8 MB of 2.0 MB)\n"
            "Downloading the package:  50% (1.0 MB of 2.0 MB)\n"
            "Downloading the package:  60% (1.2 MB of 2.0 MB)\n"
            "Downloading the package:  70% (1.4 MB of 2.0 MB)\n"
            "Downloading the package:  80% (1.6 MB of 2.0 MB)\n"
            "Downloading the package:  90% (1.8 MB of 2.0 MB)\n"
            "Downloading the package: 100% (2.0 MB of 2.0 MB)\n"
            "Putting the files in place\n"
            "Putting the files in place:   0%\n"
            "Putting the files in place:  11%\n"
            "Putting the files in place:  20%\n"
            "Putting the files in place:  31%\n"
            "Putting the files in place:  40%\n"
            "Putting the files in place:  51%\n"
            "Putting the files in place:  60%\n"
            "Putting the files in place:  71%\n"
            "Putting the files in place:  80%\n"
            "Putting the files in place:  91%\n"
            "Registered the uninstall entry and the install record\n"
            "Made the menu and desktop entries\n"
            "Installed into /opt/Corvandel/\n");
  EXPECT_EQ(t.ended, ExitCode::kInstalled);
  EXPECT_TRUE(t.err.empty());
}

TEST(TerminalProgressTest, OnATerminalThePercentageRewritesItsLine) {
  Terminal t;
  TerminalProgress progress = t.Make(true);
  RunWholeInstallation(progress);
  // Every stage line ends once, and each percentage starts at the line's beginning.
  EXPECT_NE(t.out.find("\rDownloading the package:  37% (0.7 MB of 2.0 MB)\x1b[K"), std::string::npos);
  EXPECT_NE(t.out.find("\rDownloading the package: 100% (2.0 MB of 2.0 MB)\x1b[K\n\rPutting the files in place:   0%"),
            std::string::npos);
  EXPECT_NE(t.out.find("\x1b[K\nRegistered the uninstall entry"), std::string::npos);
  EXPECT_EQ(t.out.find("Downloading the package\n"), std::string::npos) << "no separate title on a terminal";
  // A value repeated (the route coalesces, the job repeats) is not written again.
  Terminal again;
  TerminalProgress twice = again.Make(true);
  twice.OnDownloadProgress(100, 50);
  twice.OnDownloadProgress(100, 50);
  EXPECT_EQ(again.out, "\rDownloading the package:  50% (0.0 MB of 0.0 MB)\x1b[K");
}

TEST(TerminalProgressTest, AFailureEndsTheOpenLineAndGoesToTheProblemStream) {
  Terminal t;
  TerminalProgress progress = t.Make(true);
  progress.OnDownloadProgress(1000, 400);
  progress.OnInstallFailed(install::JobFailure(install::JobFailureCause::kPackageNotDelivered,
                                               "the package was not delivered", product::FailureCause::kServerError,
                                               404));
  EXPECT_EQ(t.ended, ExitCode::kNotDelivered);
  EXPECT_NE(t.out.find("\x1b[K\n<err>"), std::string::npos) << "the rewritten line ends before the problem: " << t.out;
  EXPECT_EQ(t.err,
            "VantoriaSetup: the installation failed: the package could not be downloaded [D-404] (exit code 10)\n"
            "VantoriaSetup: the package was not delivered\n"
            "VantoriaSetup: the log for support: /home/someone/.cache/Corvandel/setup.log\n");
  // Nothing after the end: no second outcome, no late progress.
  const std::string before = t.out;
  progress.ShowFinishPage();
  progress.SetProgress(96);
  EXPECT_EQ(t.ended, ExitCode::kNotDelivered);
  EXPECT_EQ(t.out, before);
}

TEST(TerminalProgressTest, UnknownSizeShowsBytesOnlyOnATerminal) {
  Terminal plain;
  TerminalProgress quiet = plain.Make(false);
  quiet.OnDownloadProgress(0, 5'000'000);
  EXPECT_EQ(plain.out, "Downloading the package\n");
  Terminal tty;
  TerminalProgress shown = tty.Make(true);
  shown.OnDownloadProgress(0, 5'000'000);
  EXPECT_EQ(tty.out, "\rDownloading the package: 5.0 MB\x1b[K");
}

TEST(TerminalProgressTest, ADownloadValueAfterTheExtractionBeganIsIgnored) {
  Terminal t;
  TerminalProgress progress = t.Make(false);
  progress.OnDownloadProgress(100, 100);
  progress.SetProgress(50);
  const std::string before = t.out;
  progress.OnDownloadProgress(100, 100);
  EXPECT_EQ(t.out, before);
}

}  // namespace
