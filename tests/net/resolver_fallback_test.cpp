#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "net/dns_lookup.h"
#include "net/package_download.h"
#include "tests/net/https_test.h"
#include "tests/support/https/dns_server.h"
#include "tests/support/https/fault_server.h"

namespace nettest {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A name the system's resolver cannot know: only the tests' DNS servers answer for it.
constexpr const char* kPrivateName = "pkg.vantoria.test";

TEST(ParseDnsServerTest, TakesAnIpv4AddressWithAnOptionalPort) {
  // An expected nullopt means the whole text must be refused; otherwise the pair holds address and
  // port.
  struct Case {
    const char* text;
    std::optional<std::pair<std::string, int>> server;
  };
  // Without a colon the port becomes 53. With one it must be a whole number from 1 to 65535, so 0,
  // 65536, an empty port and trailing letters are all refused.
  const Case cases[] = {
      {"8.8.8.8", std::make_pair("8.8.8.8", 53)},
      {"127.0.0.1:5353", std::make_pair("127.0.0.1", 5353)},
      {"127.0.0.1:", std::nullopt},
      {"127.0.0.1:0", std::nullopt},
      {"127.0.0.1:65536", std::nullopt},
      {"127.0.0.1:53x", std::nullopt},
      {"dns.example", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<net::DnsServer> server = net::ParseDnsServer(c.text);
    // Must be an assertion: the block below reads c.server as soon as server holds a value.
    ASSERT_EQ(server.has_value(), c.server.has_value()) << c.text;
    if (server) {
      EXPECT_EQ(server->address, c.server->first) << c.text;
      EXPECT_EQ(server->port, c.server->second) << c.text;
    }
  }
}

class DnsLookupTest : public testsupport::IsolatedHomeTest {};

TEST_F(DnsLookupTest, AsksOnlyTheNamedServer) {
  testsupport::DnsServer dns(home_.root() / "dns", {{kPrivateName, "10.1.2.3"}});
  ASSERT_TRUE(dns.running());
  const net::DnsServer server = *net::ParseDnsServer(dns.Address());
  struct Case {
    const char* host;
    std::optional<std::string> address;
  };
  // The server's table holds the name in lower case, so the second row passes only if the case of
  // a host name is ignored.
  const Case cases[] = {
      {kPrivateName, "10.1.2.3"},
      {"PKG.Vantoria.TEST", "10.1.2.3"},
      {"other.vantoria.test", std::nullopt},  // the server does not know it
      {"localhost", std::nullopt},            // the hosts file is not read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::LookUpIpv4(server, c.host, milliseconds(3000)), c.address) << c.host;
  }
  // No search domain was appended to any name.
  for (const std::string& query : dns.Queries()) {
    // A logged query is the name, a space and the record type. An appended domain would show
    // between them, as in "localhost.lan A". The comparison respects case, so even
    // PKG.Vantoria.TEST has to be logged in lower case.
    EXPECT_TRUE(query.ends_with(".test A") || query == "localhost A") << query;
  }
}

TEST_F(DnsLookupTest, AServerThatNeverAnswersEndsTheLookupInTime) {
  // The silent server does know the name, so an empty result can only come from the missing
  // answer.
  testsupport::DnsServer silent(home_.root() / "dns", {{kPrivateName, "10.1.2.3"}},
                                testsupport::DnsServer::Mode::kSilent);
  ASSERT_TRUE(silent.running());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(net::LookUpIpv4(*net::ParseDnsServer(silent.Address()), kPrivateName, milliseconds(900)), std::nullopt);
  // A bound, not a speed: without one the lookup would wait for ever.
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(4000));
  // Shows that the query was really sent; a lookup that gave up before asking would also return
  // nothing in time.
  EXPECT_FALSE(silent.Queries().empty());
}

// The package on a host only the tests' DNS servers know, served by nginx with a certificate for
// that name.
class ResolverFallbackTest : public HttpsTest {
 protected:
  // Starts the server with a second certificate, made for kPrivateName. named_ is kept because
  // NamedProfile needs its CA file to let the client trust that certificate.
  void SetUp() override {
    HttpsTest::SetUp();
    const std::optional<testsupport::TestCertificates> named =
        testsupport::MakeTestCertificates(home_.root() / "named-ca", std::string("DNS:") + kPrivateName);
    ASSERT_TRUE(named.has_value());
    named_ = *named;
    StartServerWith(named_, kStandardLocations);
  }

  product::InstallerProfile NamedProfile() const {
    product::InstallerProfile profile = Profile();
    profile.packageUrl = "https://" + std::string(kPrivateName) + ":" + std::to_string(server_->port()) + kPackagePath;
    profile.caBundlePath = named_.caFile.string();
    return profile;
  }

  net::PackageDownloadOptions Options(std::vector<std::string> resolvers) {
    net::PackageDownloadOptions options;
    options.resolvers = std::move(resolvers);
    options.packageFile = home_.tmpDir() / "Corvandel.zip";
    options.backoff = net::RetryBackoff(net::BackoffPolicy{}, [](milliseconds) {}, [] { return 0.5; });
    options.reportFailure = [this](const product::InstallContext&) { ++failureReports_; };
    options.afterAttempt = [this](int, const net::DownloadResult& result) { results_.push_back(result); };
    return options;
  }

  // Adds each comparison as 0 or 1. The whole line must match, so requests for other paths do not
  // count.
  std::size_t PackageRequests() const {
    std::size_t count = 0;
    for (const std::string& line : server_->LogLines()) count += line == std::string("GET ") + kPackagePath + " HTTP/1.1";
    return count;
  }

  testsupport::TestCertificates named_;
  product::InstallContext context_;
  // Counts reports of a failed download, not failed attempts.
  int failureReports_ = 0;
  std::vector<net::DownloadResult> results_;
};

TEST_F(ResolverFallbackTest, TheFirstRetryFindsTheHostThroughItsDnsServer) {
  testsupport::DnsServer dns(home_.root() / "dns", {{kPrivateName, "127.0.0.1"}});
  ASSERT_TRUE(dns.running());
  // The second resolver must stay unused: the first retry already succeeds, which makes two
  // results and not three.
  const net::PackageDownloadOptions options = Options({dns.Address(), "127.0.0.1:9"});
  EXPECT_TRUE(net::DownloadPackage(NamedProfile(), context_, {}, options));

  ASSERT_EQ(results_.size(), 2u);
  // If the system could resolve the name, the fallback would never run and the rest would prove
  // nothing.
  EXPECT_FALSE(results_[0].complete) << "the system's resolver knew " << kPrivateName;
  EXPECT_TRUE(results_[1].complete) << results_[1].error;
  EXPECT_EQ(testsupport::ReadFile(options.packageFile), package_);
  // Exactly one query: the first attempt did not come here, and the retry asked once, for an IPv4
  // address only.
  EXPECT_EQ(dns.Queries(), std::vector<std::string>{std::string(kPrivateName) + " A"});
  // The log line may be written after the client has finished, so wait for it before counting.
  server_->AwaitLogLines(1);
  EXPECT_EQ(PackageRequests(), 1u);
  EXPECT_EQ(failureReports_, 0);
}

TEST_F(ResolverFallbackTest, AResolverThatAnswersAWrongAddressFailsOnTheCertificate) {
  // Someone else's server where the wrong answer points, on the package's port.
  const std::optional<testsupport::TestCertificates> impostorCertificates =
      testsupport::MakeTestCertificates(home_.root() / "impostor-ca", "DNS:other.example");
  ASSERT_TRUE(impostorCertificates.has_value());
  testsupport::FaultServer::Options impostorOptions;
  // A second loopback address lets the impostor listen on the same port number as the real server.
  impostorOptions.host = "127.0.0.2";
  impostorOptions.port = server_->port();
  testsupport::FaultServer impostor(home_.root() / "impostor", impostorOptions, *impostorCertificates);
  ASSERT_TRUE(impostor.running());

  testsupport::DnsServer hijacked(home_.root() / "dns-hijacked", {{kPrivateName, "127.0.0.2"}});
  testsupport::DnsServer unknowing(home_.root() / "dns-unknowing", {});
  testsupport::DnsServer honest(home_.root() / "dns-honest", {{kPrivateName, "127.0.0.1"}});
  ASSERT_TRUE(hijacked.running() && unknowing.running() && honest.running());
  // Order matters: attempt 0 uses the system, 1 is led to the impostor, 2 gets no address and 3
  // reaches the real server.
  const net::PackageDownloadOptions options = Options({hijacked.Address(), unknowing.Address(), honest.Address()});
  EXPECT_TRUE(net::DownloadPackage(NamedProfile(), context_, {}, options));

  ASSERT_EQ(results_.size(), 4u);
  EXPECT_FALSE(results_[1].complete);
  EXPECT_NE(results_[1].error.find("certificate"), std::string::npos) << results_[1].error;
  // The certificate is checked during the TLS handshake, before any HTTP request is sent, so the
  // impostor must not have seen even a request line.
  EXPECT_TRUE(impostor.RequestLines().empty()) << "a request went to the wrong server";
  EXPECT_FALSE(results_[2].complete);
  EXPECT_NE(results_[2].error.find("gave no address"), std::string::npos) << results_[2].error;
  EXPECT_TRUE(results_[3].complete) << results_[3].error;
  EXPECT_EQ(testsupport::ReadFile(options.packageFile), package_);
}

TEST_F(ResolverFallbackTest, WhenNoResolverKnowsTheHostTheDownloadFailsAndReports) {
  testsupport::DnsServer unknowing(home_.root() / "dns", {});
  ASSERT_TRUE(unknowing.running());
  // The second entry cannot be parsed as a server, yet it still uses up its attempt: one through
  // the system and two through the list make three results.
  const net::PackageDownloadOptions options = Options({unknowing.Address(), "not-a-server"});
  EXPECT_FALSE(net::DownloadPackage(NamedProfile(), context_, {}, options));
  ASSERT_EQ(results_.size(), 3u);
  for (const net::DownloadResult& result : results_) EXPECT_FALSE(result.complete);
  EXPECT_EQ(PackageRequests(), 0u);
  // One report for the whole download, although three attempts failed.
  EXPECT_EQ(failureReports_, 1);
  EXPECT_FALSE(fs::exists(options.packageFile));
}

TEST_F(ResolverFallbackTest, ASilentResolverCostsItsAttemptNoMoreThanTheLookupTime) {
  testsupport::DnsServer silent(home_.root() / "dns", {}, testsupport::DnsServer::Mode::kSilent);
  ASSERT_TRUE(silent.running());
  net::TransferSettings settings = Settings();
  settings.caBundlePath = named_.caFile.string();
  settings.dnsLookupTimeout = milliseconds(1000);
  // The client is used directly, without DownloadPackage, so there is one attempt, no retry, and
  // the request itself names the DNS server.
  net::HttpClient client(settings);
  net::DownloadRequest request;
  request.url = NamedProfile().packageUrl;
  request.dnsServer = silent.Address();
  const auto started = std::chrono::steady_clock::now();
  const net::DownloadResult result = client.Download({}, request, Target());
  // Well under the 5 s a lookup may take by default: the client's setting bounds it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(4000));
  EXPECT_FALSE(result.complete);
  EXPECT_FALSE(fs::exists(Target()));
  EXPECT_EQ(PackageRequests(), 0u);
}

}  // namespace
}  // namespace nettest
