#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <numeric>
#include <optional>
#include <stop_token>
#include <thread>

#include "net/file_fetch.h"
#include "net/package_download.h"
#include "tests/net/https_test.h"
#include "tests/support/https/fault_server.h"

namespace nettest {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Body bytes sent before a cut. It must stay below the package size or nothing is cut; as 40000 is
// no multiple of it, the last answer carries only 4000 bytes.
constexpr std::size_t kCutAfter = 12000;

// The package behind a server that cuts its answers off, fetched the way the install job fetches.
class ResumeTest : public HttpsTest {
 protected:
  // Sets mode, body and cutAfter itself, overwriting what the caller put there; the other options,
  // such as ignoreRange and cuts, pass through.
  std::unique_ptr<testsupport::FaultServer> Serve(testsupport::FaultServer::Options options) {
    const fs::path body = home_.root() / "served-package.zip";
    testsupport::WriteFile(body, package_);
    options.mode = testsupport::FaultServer::Mode::kCutEveryAnswer;
    options.body = body;
    options.cutAfter = kCutAfter;
    auto server = std::make_unique<testsupport::FaultServer>(home_.root() / "fault", options, certificates_);
    // Not an assertion, because those can only be used in functions that return void.
    EXPECT_TRUE(server->running());
    return server;
  }

  bool Download(const testsupport::FaultServer& server) {
    product::InstallerProfile profile = Profile();
    profile.packageUrl = server.Origin() + kPackagePath;
    net::PackageDownloadOptions options;
    options.packageFile = PackageFile();
    options.resolvers = std::vector<std::string>(9, "127.0.0.1:9");  // the host is an address: never asked
    options.backoff = net::RetryBackoff(net::BackoffPolicy{}, [this](milliseconds wait) { waits_.push_back(wait); },
                                        [] { return 0.5; });
    options.reportFailure = [](const product::InstallContext&) { ADD_FAILURE() << "the failure was reported"; };
    options.afterAttempt = [this](int, const net::DownloadResult& result) { results_.push_back(result); };
    const net::HttpClient::ProgressFunction progress = [this](std::int64_t total, std::int64_t received, double) {
      progress_.emplace_back(total, received);
      return true;
    };
    return net::DownloadPackage(profile, context_, progress, options).present;
  }

  // The server logs an answer once it has sent it; the client may be a moment quicker.
  static std::vector<testsupport::FaultServer::Answer> AwaitAnswers(const testsupport::FaultServer& server,
                                                                     std::size_t count) {
    // Gives up after five seconds and returns whatever is there, so callers must check the size
    // themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<testsupport::FaultServer::Answer> answers = server.Answers();
    while (answers.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(20));
      answers = server.Answers();
    }
    return answers;
  }

  // Bytes that were sent twice count twice, which is how repeated transfer shows.
  static std::uint64_t BytesSent(const std::vector<testsupport::FaultServer::Answer>& answers) {
    std::uint64_t sent = 0;
    for (const auto& answer : answers) sent += answer.bodyBytesSent;
    return sent;
  }

  fs::path PackageFile() const { return home_.tmpDir() / "Corvandel.zip"; }

  product::InstallContext context_;
  std::vector<milliseconds> waits_;
  std::vector<net::DownloadResult> results_;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress_;
};

TEST_F(ResumeTest, EachAttemptContinuesWhereTheLastWasCutOff) {
  const auto server = Serve({});
  ASSERT_TRUE(Download(*server));
  EXPECT_EQ(testsupport::ReadFile(PackageFile()), package_);
  EXPECT_FALSE(fs::exists(PackageFile().string() + ".part"));

  // 40000 bytes, 12000 an answer: four answers, each from where the one before stopped.
  const auto answers = AwaitAnswers(*server, 4);
  ASSERT_EQ(answers.size(), 4u);
  const std::uint64_t firsts[] = {0, 12000, 24000, 36000};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].firstByte, firsts[i]) << "answer " << i;
    // The first request asks for no range and gets 200; the later ones get 206, partial content.
    EXPECT_EQ(answers[i].status, i == 0 ? 200 : 206) << "answer " << i;
  }
  // At most 52000 bytes: the 40000 of the package and the length of one cut as slack.
  EXPECT_LE(BytesSent(answers), kPackageSize + kCutAfter);
  ASSERT_EQ(results_.size(), 4u);
  EXPECT_FALSE(results_[0].resumed);
  for (std::size_t i = 1; i < results_.size(); ++i) EXPECT_TRUE(results_[i].resumed) << "attempt " << i;
  // Four attempts have three gaps between them.
  EXPECT_EQ(waits_.size(), 3u);

  // The progress speaks of the whole package throughout and never goes back.
  ASSERT_FALSE(progress_.empty());
  std::int64_t last = 0;
  for (const auto& [total, received] : progress_) {
    // A report with a total of 0 names no size to compare, but its received count must still not
    // fall.
    if (total > 0) {
      EXPECT_EQ(total, static_cast<std::int64_t>(kPackageSize));
    }
    EXPECT_GE(received, last);
    last = received;
  }
  EXPECT_EQ(last, static_cast<std::int64_t>(kPackageSize));
}

TEST_F(ResumeTest, AServerThatIgnoresTheRangeSendsTheWholeFileWhichReplacesThePart) {
  testsupport::FaultServer::Options options;
  options.ignoreRange = true;
  // Only the first answer is cut, so the second can deliver the whole package.
  options.cuts = 1;
  const auto server = Serve(options);
  ASSERT_TRUE(Download(*server));
  EXPECT_EQ(testsupport::ReadFile(PackageFile()), package_);
  const auto answers = AwaitAnswers(*server, 2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].status, 200);
  // 12000 + 40000 = 52000 bytes: the first part is thrown away.
  EXPECT_EQ(BytesSent(answers), kCutAfter + kPackageSize);
  ASSERT_EQ(results_.size(), 2u);
  // A 200 answer starts at byte 0. Appending it to the 12000 bytes kept would give a broken file
  // of 52000.
  EXPECT_FALSE(results_[1].resumed);
}

TEST_F(ResumeTest, ARangeOfAnotherVersionIsRefusedAndTheNextAttemptStartsOver) {
  testsupport::FaultServer::Options options;
  options.newVersionEachTime = true;
  options.cuts = 1;
  const auto server = Serve(options);
  ASSERT_TRUE(Download(*server));
  // The bytes are the same in the new version, so a wrongly joined file would pass here too; the
  // checks on results_ tell the difference.
  EXPECT_EQ(testsupport::ReadFile(PackageFile()), package_);
  // The first attempt is cut, the second is refused as a continuation, and the third fetches
  // everything.
  ASSERT_EQ(results_.size(), 3u);
  EXPECT_FALSE(results_[1].complete);
  // Not resumable, so the next attempt must not build on the part left from the older version.
  EXPECT_FALSE(results_[1].resumable);
  EXPECT_TRUE(results_[2].complete);
  EXPECT_FALSE(results_[2].resumed);
  const std::vector<std::string> requests = server->RequestLines();
  EXPECT_EQ(requests.size(), 3u);
}

TEST_F(ResumeTest, AnAttemptThatBreaksOffUnresumableLeavesNoPartBehind) {
  // Every answer cut and never a range: ten attempts, each from byte 0, all in vain.
  testsupport::FaultServer::Options options;
  options.ignoreRange = true;
  const auto server = Serve(options);
  product::InstallerProfile profile = Profile();
  profile.packageUrl = server->Origin() + kPackagePath;
  net::PackageDownloadOptions download;
  download.packageFile = PackageFile();
  download.backoff = net::RetryBackoff(net::BackoffPolicy{}, [this](milliseconds wait) { waits_.push_back(wait); },
                                       [] { return 0.999999; });
  int reports = 0;
  download.reportFailure = [&reports](const product::InstallContext&) { ++reports; };
  EXPECT_FALSE(net::DownloadPackage(profile, context_, {}, download));
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(server->RequestLines().size(), 10u);
  EXPECT_FALSE(fs::exists(PackageFile()));
  EXPECT_FALSE(fs::exists(PackageFile().string() + ".part"));
  // The waits between the ten attempts stop at the budget of half a minute.
  const milliseconds total = std::accumulate(waits_.begin(), waits_.end(), milliseconds(0));
  EXPECT_LE(total, milliseconds(30000));
  EXPECT_GE(total, milliseconds(29000));
}

// The install job's download when the user leaves: the transfer ends at once, no retry follows,
// and what arrived is kept for the next run, which asks only for the rest.
class StoppedDownloadTest : public HttpsTest {};

TEST_F(StoppedDownloadTest, AStoppedTransferEndsAtOnceAndTheNextRunContinuesIt) {
  StartServer();  // /slow/package.bin: 200000 bytes at 96 kB/s
  const fs::path target = home_.tmpDir() / "Corvandel.zip";
  net::HttpClient client(Settings());
  std::stop_source stop;
  std::optional<std::chrono::steady_clock::time_point> stopped;
  net::FetchPlan plan;
  plan.resolvers = {"127.0.0.1:9", "127.0.0.1:9"};
  plan.minimumSize = 512;
  plan.backoff = net::RetryBackoff(net::BackoffPolicy{}, [](milliseconds) { ADD_FAILURE() << "a wait after a stop"; },
                                   [] { return 0.5; });
  plan.stop = stop.get_token();
  plan.keepUnfinished = true;
  // The user leaves once a quarter of the file is in.
  const net::HttpClient::ProgressFunction leaving = [&](std::int64_t, std::int64_t received, double) {
    if (received >= 50000 && !stopped) {
      stopped = std::chrono::steady_clock::now();
      stop.request_stop();
    }
    return true;
  };
  const net::FetchResult first = net::FetchFile(client, leaving, Url("/slow/package.bin"), target, plan);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - *stopped, std::chrono::seconds(2));
  EXPECT_FALSE(first);
  EXPECT_EQ(first.cause, product::FailureCause::kCancelled);
  EXPECT_EQ(first.attempts, 1);
  const fs::path part = target.string() + ".part";
  ASSERT_TRUE(fs::exists(part));
  EXPECT_TRUE(fs::exists(target.string() + ".part.version"));
  const std::uintmax_t kept = fs::file_size(part);
  EXPECT_GE(kept, 50000u);
  EXPECT_LT(kept, 200000u);

  // The next run: only the rest travels, and the file is whole.
  net::HttpClient next(Settings());
  net::FetchPlan again;
  again.minimumSize = 512;
  again.keepUnfinished = true;
  std::vector<net::DownloadResult> results;
  again.afterAttempt = [&](int, const net::DownloadResult& result) { results.push_back(result); };
  std::int64_t firstReceived = -1;
  const net::HttpClient::ProgressFunction counting = [&](std::int64_t, std::int64_t received, double) {
    if (firstReceived < 0 && received > 0) firstReceived = received;
    return true;
  };
  const net::FetchResult second = net::FetchFile(next, counting, Url("/slow/package.bin"), target, again);
  EXPECT_TRUE(second) << second.error;
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].resumed);
  EXPECT_GE(firstReceived, static_cast<std::int64_t>(kept));  // the progress counts the kept bytes
  EXPECT_EQ(testsupport::ReadFile(target), testsupport::PatternBytes(200000, 'k'));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(target.string() + ".part.version"));
}

TEST_F(StoppedDownloadTest, APartKeptForAnotherAddressIsNotContinued) {
  StartServer();
  const fs::path target = home_.tmpDir() / "Corvandel.zip";
  testsupport::WriteFile(target.string() + ".part", std::string(1000, 'x'));
  testsupport::WriteFile(target.string() + ".part.version", Url("/elsewhere.zip") + "\n\"abc\"\n\n1000\n");
  net::HttpClient client(Settings());
  net::FetchPlan plan;
  plan.keepUnfinished = true;
  std::vector<net::DownloadResult> results;
  plan.afterAttempt = [&](int, const net::DownloadResult& result) { results.push_back(result); };
  EXPECT_TRUE(net::FetchFile(client, {}, Url("/slow/package.bin"), target, plan));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].resumed);
  EXPECT_EQ(testsupport::ReadFile(target), testsupport::PatternBytes(200000, 'k'));
}

}  // namespace
}  // namespace nettest
