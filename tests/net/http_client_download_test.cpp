#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "net/http_client.h"
#include "tests/net/https_test.h"
#include "tests/support/child_process.h"
#include "tests/support/https/fault_server.h"

namespace nettest {
namespace {
namespace fs = std::filesystem;

using DownloadTest = HttpsTest;

using testsupport::RunInChild;

// Default-constructed, for the tests that do not watch progress.
const net::HttpClient::ProgressFunction kNoProgress;

struct DownloadCase {
  const char* path;
  bool ok;
  std::optional<std::string> content;  // none: no file afterwards; "<package>" for the package
};

TEST_F(DownloadTest, JudgesTheFinalAnswerAndKeepsExactlyItsBody) {
  StartServer();
  const DownloadCase cases[] = {
      {"/dl/qmvt/package.zip", true, "<package>"},
      {"/moved", true, "<package>"},        // 302 followed, the final 200 judged
      {"/choices", true, "pick one"},       // final 3xx without Location: not followed, success
      {"/size/10", true, testsupport::PatternBytes(10)},
      {"/missing", false, std::nullopt},    // 404 fails and leaves no file
      {"/loop", false, std::nullopt},       // redirected in a circle: given up, no file
  };
  // The old file makes both outcomes stricter. After a failure its absence proves deletion, not
  // merely that nothing was written. After a success, "pick one" written over "old bytes!" without
  // truncation would read "pick ones!" and fail the comparison.
  for (const DownloadCase& c : cases) {
    // An old file in the way, as from an earlier run: it is replaced, never appended to.
    testsupport::WriteFile(Target(), "old bytes!");
    net::HttpClient client(Settings());
    EXPECT_EQ(client.DownloadFile(kNoProgress, Url(c.path), "", Target()), c.ok) << c.path;
    if (!c.content) {
      EXPECT_FALSE(fs::exists(Target())) << c.path;
    } else {
      EXPECT_EQ(testsupport::ReadFile(Target()), *c.content == "<package>" ? package_ : *c.content) << c.path;
    }
  }
}

TEST_F(DownloadTest, ARedirectToPlainHttpIsNotFollowed) {
  StartServer("location = /to-plain { return 302 http://127.0.0.1:@PLAIN_PORT@/dl/qmvt/package.zip; }",
              /*plainHttp=*/true);
  net::HttpClient client(Settings());
  EXPECT_FALSE(client.DownloadFile(kNoProgress, Url("/to-plain"), "", Target()));
  EXPECT_FALSE(fs::exists(Target()));
  EXPECT_EQ(server_->AwaitLogLines(1).size(), 1u);  // only the redirect itself was requested
}

// No server is started, so the call has to fail on the URL itself. The old file must go all the
// same, or a caller could take it for the result of this download.
TEST_F(DownloadTest, AnEmptyUrlFailsAfterDeletingTheOldFile) {
  testsupport::WriteFile(Target(), "old bytes!");
  net::HttpClient client(Settings());
  EXPECT_FALSE(client.DownloadFile(kNoProgress, "", "", Target()));
  EXPECT_FALSE(fs::exists(Target()));
}

// The URL's host needs no name resolution, so the download must succeed whether or not the
// resolver given as third argument can be reached.
TEST_F(DownloadTest, AHostThatIsAnAddressNeedsNoLookupThroughTheNamedDnsServer) {
  StartServer();
  net::HttpClient client(Settings());
  EXPECT_TRUE(client.DownloadFile(kNoProgress, Url(kPackagePath), "8.8.8.8", Target()));
  EXPECT_EQ(testsupport::ReadFile(Target()), package_);
}

// A download that asks to keep its connection leaves it to the client's next download, which
// reuses it unless the first failed or the next names another DNS server (a retry through another
// server must reach the host afresh). Without the asking, every download connects anew.
TEST_F(DownloadTest, AKeptConnectionServesTheClientsNextDownloadThroughTheSameDnsServer) {
  StartServer();
  net::HttpClient client(Settings());
  struct Step {
    const char* path;
    const char* dnsServer;  // the host is an address: never asked, yet a setting of its own
    bool keep;
    bool complete;
    bool newConnection;
  };
  const Step steps[] = {
      {kPackagePath, "", true, true, true},
      {"/size/10", "", false, true, false},         // the kept connection
      {kPackagePath, "", false, true, true},        // not kept by the one before
      {kPackagePath, "", true, true, true},
      {kPackagePath, "8.8.8.8", false, true, true},  // another DNS server
      {"/missing", "8.8.8.8", true, false, true},
      {kPackagePath, "8.8.8.8", false, true, true},  // nothing kept after a failure
  };
  for (const Step& step : steps) {
    net::DownloadRequest request;
    request.url = Url(step.path);
    request.dnsServer = step.dnsServer;
    request.keepConnection = step.keep;
    EXPECT_EQ(client.Download(kNoProgress, request, Target()).complete, step.complete) << step.path;
  }
  const std::vector<std::string> lines = server_->AwaitLogLines(std::size(steps), "connections.log");
  ASSERT_EQ(lines.size(), std::size(steps));
  std::string previous;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string connection = lines[i].substr(0, lines[i].find('\t'));
    EXPECT_EQ(connection != previous, steps[i].newConnection) << "step " << i;
    previous = connection;
  }
}

TEST_F(DownloadTest, CreatesTwoMissingFolderLevelsOuterFirst) {
  StartServer();
  const fs::path target = home_.tmpDir() / "outer/inner/package.zip";
  net::HttpClient client(Settings());
  EXPECT_TRUE(client.DownloadFile(kNoProgress, Url(kPackagePath), "", target));
  EXPECT_EQ(testsupport::ReadFile(target), package_);
  // Compared for equality with 0700: a single group or other bit on either new folder fails the
  // test.
  EXPECT_EQ(fs::status(home_.tmpDir() / "outer").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(home_.tmpDir() / "outer/inner").permissions(), fs::perms::owner_all);
}

// The result tells whether the folder is there at the end, not whether something was created, so
// an existing folder and "/" both give true. A trailing slash must not cost the last level. A
// regular file in the middle of the path and a name without a leading slash give false.
TEST_F(DownloadTest, CreateDirectoriesReportsWhetherTheFolderExistsAfterwards) {
  const fs::path root = home_.root();
  testsupport::WriteFile(root / "a-file", "x");
  EXPECT_TRUE(net::HttpClient::CreateDirectories(root));
  EXPECT_TRUE(net::HttpClient::CreateDirectories(root / "x/y/z"));
  EXPECT_TRUE(fs::is_directory(root / "x/y/z"));
  EXPECT_TRUE(net::HttpClient::CreateDirectories((root / "p/q/").string()));
  EXPECT_TRUE(fs::is_directory(root / "p/q"));
  EXPECT_FALSE(net::HttpClient::CreateDirectories(root / "a-file/sub"));
  EXPECT_FALSE(net::HttpClient::CreateDirectories("relative-without-slash"));
  EXPECT_TRUE(net::HttpClient::CreateDirectories("/"));
}

TEST_F(DownloadTest, ATargetThatCannotBeOpenedFailsWithNothingWritten) {
  StartServer();
  // A regular file stands where the target's parent folder should be, so neither the folder nor
  // the target can be created. This holds for root too, unlike a permission bit.
  testsupport::WriteFile(home_.root() / "a-file", "x");
  net::HttpClient client(Settings());
  EXPECT_FALSE(client.DownloadFile(kNoProgress, Url(kPackagePath), "", home_.root() / "a-file/package.zip"));
  EXPECT_EQ(testsupport::ReadFile(home_.root() / "a-file"), "x");
  EXPECT_TRUE(server_->LogLinesBefore("/hello.txt").empty());  // the transfer never started
}

TEST_F(DownloadTest, RelaysTotalReceivedAndSpeedAndKeepsTheFilePrivate) {
  StartServer();
  struct Call {
    std::int64_t total;
    std::int64_t received;
    double speed;
  };
  std::vector<Call> calls;
  bool everOpenToOthers = false;
  const net::HttpClient::ProgressFunction progress = [&](std::int64_t total, std::int64_t received, double speed) {
    calls.push_back({total, received, speed});
    // Checks the mode while data is still arriving, since a check after the end would miss a file
    // that was open to others only for a time. For example 0600 & 077 is 0, but 0644 & 077 is 044.
    struct stat info {};
    if (::stat(Target().c_str(), &info) == 0 && (info.st_mode & 077) != 0) everOpenToOthers = true;
    return true;
  };
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.DownloadFile(progress, Url("/slow/package.bin"), "", Target()));
  EXPECT_EQ(testsupport::ReadFile(Target()), testsupport::PatternBytes(200000, 'k'));
  EXPECT_FALSE(everOpenToOthers);

  ASSERT_FALSE(calls.empty());
  bool sawMiddle = false;
  bool sawSpeed = false;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(calls[i].received, calls[i - 1].received);
    }
    // A total of 0 is accepted as not known yet; any other value must be the full size.
    if (calls[i].total != 0) {
      EXPECT_EQ(calls[i].total, 200000);
    }
    // Needs at least one report strictly between nothing and everything, so a client that reports
    // only the start and the end fails.
    if (calls[i].received > 0 && calls[i].received < 200000) sawMiddle = true;
    if (calls[i].speed > 0) sawSpeed = true;
  }
  EXPECT_TRUE(sawMiddle);
  EXPECT_TRUE(sawSpeed);
  EXPECT_EQ(calls.back().received, 200000);
}

TEST_F(DownloadTest, AProgressFunctionThatSaysStopEndsTheDownloadWithoutAFile) {
  StartServer();
  int calls = 0;
  const net::HttpClient::ProgressFunction stop = [&](std::int64_t, std::int64_t, double) {
    ++calls;
    return false;
  };
  net::HttpClient client(Settings());
  EXPECT_FALSE(client.DownloadFile(stop, Url("/slow/package.bin"), "", Target()));
  // Exactly one call: after the first false the function must not be asked again.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fs::exists(Target()));
}

TEST_F(DownloadTest, AWriteFailureEndsTheDownloadAndDeletesThePartialFile) {
  StartServer();
  // The limit is set in the child because it would otherwise stop the test process from writing
  // larger files too. The server is already running and does not inherit it. Status 0 means the
  // download failed as wanted, 1 that it succeeded, 3 that the limit could not be set. The package
  // has to be larger than 16384 bytes for the limit to be hit.
  const int status = RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG, like a full disk
    const rlimit limit{16384, 16384};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    net::HttpClient client(Settings());
    const bool ok = client.DownloadFile(kNoProgress, Url(kPackagePath), "", Target());
    return ok ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(Target()));
  // One request in the log shows that a local write error does not lead to another attempt.
  EXPECT_EQ(server_->AwaitLogLines(1).size(), 1u);
}

TEST_F(DownloadTest, AnOldFileThatCannotBeDeletedIsOverwrittenNotAppendedTo) {
  StartServer();
  // A folder its owner may not change (so the old file cannot be deleted) holding a file he may
  // write. Root ignores permissions, so as root the child takes the identity of "nobody".
  const uid_t nobody = 65534;
  const bool asRoot = ::geteuid() == 0;
  const fs::path folder = home_.root() / "locked";
  const fs::path target = folder / "package.zip";
  testsupport::WriteFile(target, std::string(100, 'o'));
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  if (asRoot) {
    ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(target.c_str(), nobody, nobody), 0);
    // After the identity change the child must still pass through the home folder to reach the
    // target, and through "ca" for the trust file. Execute permission is enough for that.
    fs::permissions(home_.root(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    fs::permissions(home_.root() / "ca", fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  }
  // Comes last in the set-up, as the file had to be created while the folder was still writable.
  // Deleting a file needs write permission on its folder, while overwriting needs it only on the
  // file.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);

  const int status = RunInChild([&] {
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (asRoot && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) return 3;
    // Tries the deletion directly. If it worked, the client could simply replace the file and the
    // overwrite path would go untested.
    if (::unlink(target.c_str()) == 0) return 4;  // the set-up did not hold
    net::HttpClient client(Settings());
    return client.DownloadFile(kNoProgress, Url(kPackagePath), "", target) ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testsupport::ReadFile(target), package_);
}

// Each case has one fault only, so a refusal can be traced to it: either the authority is unknown
// or the certificate names another host.
struct TlsCase {
  const char* name;
  const char* servedSubjectAltName;  // "" names 127.0.0.1 and localhost
  bool clientTrustsServerAuthority;
};

TEST_F(DownloadTest, RefusesServersItCannotVerify) {
  const TlsCase cases[] = {
      {"untrusted authority", "", false},
      {"certificate for another host", "DNS:other.example", true},
  };
  for (const TlsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<testsupport::TestCertificates> served =
        testsupport::MakeTestCertificates(home_.root() / "served", c.servedSubjectAltName);
    ASSERT_TRUE(served.has_value());
    StartServerWith(*served, "");
    testsupport::WriteFile(server_->WebRoot() / "package.zip", package_);

    net::TransferSettings settings = Settings();
    // Trusting the authority here leaves the wrong host name as the only reason to refuse. In the
    // other case the client keeps the fixture's trust file, which does not cover the new
    // authority.
    if (c.clientTrustsServerAuthority) settings.caBundlePath = served->caFile.string();
    net::HttpClient client(settings);
    EXPECT_FALSE(client.DownloadFile(kNoProgress, Url("/package.zip"), "", Target()));
    EXPECT_FALSE(fs::exists(Target()));

    // DownloadFile returns only a bool, so the same URL is fetched again with Get, which puts the
    // error text in `response`. Status 0 means that no HTTP answer was received.
    ASSERT_TRUE(client.InitLibCurl());
    std::string response;
    EXPECT_EQ(client.Get(Url("/package.zip"), response), 0);
    EXPECT_NE(response.find("SSL"), std::string::npos) << response;
    const std::vector<std::string> before = server_->LogLinesBefore("/hello.txt");
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(before.empty()) << before.front() << ": no request may reach the server";
    // Stops this case's server before the next one starts with a different certificate.
    server_.reset();
  }
}

TEST_F(DownloadTest, AConnectionResetMidBodyFailsWithoutAFile) {
  testsupport::FaultServer fault(home_.root() / "fault", testsupport::FaultServer::Mode::kResetMidBody, certificates_);
  ASSERT_TRUE(fault.running());
  net::HttpClient client(Settings());
  EXPECT_FALSE(client.DownloadFile(kNoProgress, fault.Origin() + kPackagePath, "", Target()));
  EXPECT_FALSE(fs::exists(Target()));
  // A single request line shows that the client does not retry by itself after the reset.
  EXPECT_EQ(fault.RequestLines().size(), 1u);
}

TEST_F(DownloadTest, ABodyThatStopsArrivingEndsTheAttemptAfterTheLowSpeedTime) {
  testsupport::FaultServer fault(home_.root() / "fault", testsupport::FaultServer::Mode::kStallAfterHeaders,
                                 certificates_);
  ASSERT_TRUE(fault.running());
  net::TransferSettings settings = Settings();
  // Shortened so that the stalled body is given up after about two seconds; the 30-second bound
  // below leaves ample room for a slow machine.
  settings.lowSpeedTimeSeconds = 2;
  net::HttpClient client(settings);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.DownloadFile(kNoProgress, fault.Origin() + kPackagePath, "", Target()));
  // Not a speed check: only proof that the attempt ended by itself instead of hanging.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(fs::exists(Target()));
}

}  // namespace
}  // namespace nettest
