#include "net/package_download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "net/text_escaping.h"
#include "platform/temp_folder.h"
#include "tests/net/https_test.h"
#include "tests/support/https/fault_server.h"

namespace nettest {
namespace {
namespace fs = std::filesystem;

constexpr int kMissing = -1;  // a 404: nothing a retry can change
constexpr int kShort = 10;    // an error page: what a wrong resolver's answer brings, retried

// Retries at once: what the waits between attempts are is the backoff's own test.
net::RetryBackoff NoWaiting() {
  return net::RetryBackoff(net::BackoffPolicy{}, [](std::chrono::milliseconds) {}, [] { return 0.0; });
}

class PackageDownloadTest : public HttpsTest {
 protected:
  product::InstallContext& Context() {
    if (!context_) {
      context_ = std::make_shared<product::InstallContext>();
      product::Identity identity;
      identity.appId = "qmvt";
      identity.channelPos = "baidu";
      identity.bdvid = "77";
      identity.appVersion = "1.25.6.91";
      identity.machineId = "0123456789abcdef0123456789abcdef";
      context_->SetIdentity(identity);
    }
    return *context_;
  }

  // Options that count failure reports and serve bodies[i] (kMissing: a 404) to attempt i; the
  // last entry also serves every later attempt.
  net::PackageDownloadOptions Serving(const std::vector<int>& bodies) {
    net::PackageDownloadOptions options;
    options.backoff = NoWaiting();
    options.reportFailure = [this](const product::InstallContext&) { ++failureReports_; };
    options.beforeAttempt = [this, bodies](int attempt, std::string_view dnsServer) {
      resolversNamed_.emplace_back(dnsServer);
      const int size = bodies[std::min<std::size_t>(static_cast<std::size_t>(attempt), bodies.size() - 1)];
      const fs::path served = server_->WebRoot() / "dl/qmvt/package.zip";
      if (size == kMissing) {
        fs::remove(served);
      } else {
        testsupport::WriteFile(served, testsupport::PatternBytes(static_cast<std::size_t>(size)));
      }
    };
    return options;
  }

  // Package requests the server has logged, once it has logged at least `awaited` requests.
  std::size_t PackageRequests(std::size_t awaited = 0) const {
    const std::vector<std::string> lines = server_->AwaitLogLines(awaited);
    return static_cast<std::size_t>(
        std::count(lines.begin(), lines.end(), std::string("GET ") + kPackagePath + " HTTP/1.1"));
  }

  std::shared_ptr<product::InstallContext> context_;
  int failureReports_ = 0;
  std::vector<std::string> resolversNamed_;
};

const net::HttpClient::ProgressFunction kNoProgress;

TEST(FallbackResolversTest, NineEntriesOfSevenPublicIpv4ResolversWithTheSixthRepeatedLast) {
  ASSERT_EQ(net::kFallbackResolvers.size(), 9u);
  std::set<std::string_view> distinct(net::kFallbackResolvers.begin(), net::kFallbackResolvers.end());
  EXPECT_EQ(distinct.size(), 7u);
  EXPECT_EQ(net::kFallbackResolvers[7], net::kFallbackResolvers[5]);
  EXPECT_EQ(net::kFallbackResolvers[8], net::kFallbackResolvers[5]);
  for (const std::string_view address : net::kFallbackResolvers) {
    in_addr parsed{};
    EXPECT_EQ(::inet_pton(AF_INET, std::string(address).c_str(), &parsed), 1) << address;
  }
}

TEST_F(PackageDownloadTest, ThePackageFileIsTheProductNameInThePrivateTemporaryFolder) {
  const std::optional<fs::path> temp = platform::PrivateTempFolder();
  ASSERT_TRUE(temp.has_value());
  EXPECT_EQ(net::PackageFilePath(Profile()), temp->string() + "Corvandel.zip");
}

struct SequenceCase {
  const char* name;
  std::vector<int> bodies;  // per attempt, see Serving()
  std::size_t attempts;
  bool present;
  std::optional<std::size_t> finalSize;  // none: no package file afterwards
};

TEST_F(PackageDownloadTest, RetriesUntilAPlausiblePackageArrivesJudgedBySize) {
  StartServer();
  const SequenceCase cases[] = {
      {"512 bytes at once are enough", {512}, 1, true, 512},
      {"513 bytes at once", {513}, 1, true, 513},
      {"511 bytes, then the archive from the first retry", {511, 40000}, 2, true, 40000},
      {"the second retry brings the archive: seven resolvers left untried", {kShort, kShort, 40000}, 3, true, 40000},
      {"513 bytes end the list", {kShort, 513}, 2, true, 513},
      {"512 bytes do not end the list, yet pass the final check", {kShort, 512}, 10, true, 512},
      {"a short answer every time", {kShort}, 10, false, kShort},
      {"a 404 ends the download at once", {kMissing}, 1, false, std::nullopt},
      {"a short answer, then a 404: no more retries", {kShort, kMissing, 40000}, 2, false, std::nullopt},
  };
  int expectedReports = 0;
  std::size_t requestsBefore = 0;
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    resolversNamed_.clear();
    const fs::path packageFile = home_.tmpDir() / "Corvandel.zip";
    net::PackageDownloadOptions options = Serving(c.bodies);
    options.packageFile = packageFile;

    EXPECT_EQ(net::DownloadPackage(Profile(), Context(), kNoProgress, options).present, c.present);
    EXPECT_EQ(PackageRequests(requestsBefore + c.attempts) - requestsBefore, c.attempts);
    EXPECT_EQ(resolversNamed_.size(), c.attempts);
    if (!c.present) ++expectedReports;
    EXPECT_EQ(failureReports_, expectedReports);
    if (c.finalSize) {
      EXPECT_EQ(fs::file_size(packageFile), *c.finalSize);
    } else {
      EXPECT_FALSE(fs::exists(packageFile));
    }
    requestsBefore = PackageRequests();
    fs::remove(packageFile);
  }
}

TEST_F(PackageDownloadTest, RetriesNameTheFallbackResolversInOrder) {
  StartServer();
  net::PackageDownloadOptions options = Serving({kShort});
  EXPECT_FALSE(net::DownloadPackage(Profile(), Context(), kNoProgress, options));
  std::vector<std::string> expected = {""};  // the first attempt uses the system's resolver
  expected.insert(expected.end(), net::kFallbackResolvers.begin(), net::kFallbackResolvers.end());
  EXPECT_EQ(resolversNamed_, expected);
}

TEST_F(PackageDownloadTest, FetchesIntoThePackageFileAndRelaysProgress) {
  StartServer();
  testsupport::WriteFile(net::PackageFilePath(Profile()), "leftover!!");  // 10 bytes of an earlier run
  std::int64_t lastReceived = 0;
  const net::HttpClient::ProgressFunction progress = [&](std::int64_t, std::int64_t received, double) {
    lastReceived = received;
    return true;
  };
  EXPECT_TRUE(net::DownloadPackage(Profile(), Context(), progress));
  EXPECT_EQ(testsupport::ReadFile(net::PackageFilePath(Profile())), package_);
  EXPECT_EQ(lastReceived, static_cast<std::int64_t>(kPackageSize));
  EXPECT_EQ(PackageRequests(1), 1u);
  EXPECT_TRUE(server_->LogLinesBefore("/api/count/flow", "stats.log").empty());
}

TEST_F(PackageDownloadTest, ALeftoverFileDoesNotCountWhenEveryAttemptFails) {
  StartServer();
  const fs::path packageFile = net::PackageFilePath(Profile());
  testsupport::WriteFile(packageFile, std::string(600, 'x'));
  net::PackageDownloadOptions options = Serving({kMissing});
  const net::FetchResult fetched = net::DownloadPackage(Profile(), Context(), kNoProgress, options);
  EXPECT_FALSE(fetched);
  EXPECT_EQ(fetched.cause, product::FailureCause::kServerError);
  EXPECT_EQ(fetched.status, 404);
  EXPECT_EQ(fetched.attempts, 1);
  EXPECT_FALSE(fs::exists(packageFile));
  EXPECT_EQ(failureReports_, 1);
}

TEST_F(PackageDownloadTest, AFailedDownloadReportsTheErrorEventToTheStatisticsHost) {
  StartServer();
  fs::remove(server_->WebRoot() / "dl/qmvt/package.zip");
  net::PackageDownloadOptions options;  // the real failure report
  options.backoff = NoWaiting();
  EXPECT_FALSE(net::DownloadPackage(Profile(), Context(), kNoProgress, options));
  EXPECT_EQ(PackageRequests(1), 1u);
  const std::vector<std::string> reports = server_->AwaitLogLines(1, "stats.log");
  ASSERT_EQ(reports.size(), 1u);
  for (const char* member : {R"({"appid":"qmvt",)", R"("fathernode":"install","node":"error",)", R"("pos":"baidu",)",
                             R"("bdvid":"77"})"}) {
    EXPECT_NE(reports[0].find(net::PercentEncode(member)), std::string::npos) << member << " in " << reports[0];
  }
}

TEST_F(PackageDownloadTest, AnEmptyPackageUrlFailsAtOnceWithoutTraffic) {
  StartServer();
  product::InstallerProfile profile = Profile();
  profile.packageUrl = "";
  net::PackageDownloadOptions options = Serving({40000});
  EXPECT_FALSE(net::DownloadPackage(profile, Context(), kNoProgress, options));
  EXPECT_EQ(resolversNamed_.size(), 1u);
  EXPECT_EQ(PackageRequests(), 0u);
  EXPECT_EQ(failureReports_, 1);
}

TEST_F(PackageDownloadTest, AStalledAttemptEndsAndTheNextResolverIsTried) {
  testsupport::FaultServer fault(home_.root() / "fault", testsupport::FaultServer::Mode::kStallAfterHeaders,
                                 certificates_);
  ASSERT_TRUE(fault.running());
  product::InstallerProfile profile = Profile();
  profile.packageUrl = fault.Origin() + kPackagePath;
  profile.lowSpeedTimeSeconds = 2;
  net::PackageDownloadOptions options;
  options.resolvers = {"9.9.9.9"};
  options.backoff = NoWaiting();
  options.reportFailure = [this](const product::InstallContext&) { ++failureReports_; };
  options.packageFile = home_.tmpDir() / "Corvandel.zip";
  EXPECT_FALSE(net::DownloadPackage(profile, Context(), kNoProgress, options));
  EXPECT_EQ(fault.RequestLines().size(), 2u);
  EXPECT_EQ(failureReports_, 1);
  EXPECT_FALSE(fs::exists(options.packageFile));
}

}  // namespace
}  // namespace nettest
