#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/range_plan.h"
#include "tests/net/https_test.h"

namespace nettest {
namespace {

TEST(MergeRangesTest, NearbyRangesBecomeOneAndTheRestStaysApart) {
  struct Case {
    const char* what;
    std::vector<net::ByteRange> wanted;
    std::uint64_t gap;
    std::vector<net::ByteRange> merged;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 10, {}},
      {"sorted first", {{50, 59}, {0, 9}}, 0, {{0, 9}, {50, 59}}},
      {"touching", {{0, 9}, {10, 19}}, 0, {{0, 19}}},
      {"overlapping and contained", {{0, 30}, {10, 19}, {25, 40}}, 0, {{0, 40}}},
      {"a gap of exactly the limit", {{0, 9}, {20, 29}}, 10, {{0, 29}}},
      {"a gap one byte wider", {{0, 9}, {21, 29}}, 10, {{0, 9}, {21, 29}}},
      {"empty ranges ignored", {{5, 4}, {0, 0}}, 0, {{0, 0}}},
      {"at the end of the largest file", {{0, UINT64_MAX - 1}, {UINT64_MAX, UINT64_MAX}}, UINT64_MAX,
       {{0, UINT64_MAX}}},
  };
  for (const Case& c : cases) EXPECT_EQ(net::MergeRanges(c.wanted, c.gap), c.merged) << c.what;
}

class RangeRequestTest : public HttpsTest {
 protected:
  net::RangeRequest Range(std::uint64_t first, std::uint64_t last) const {
    return {Url(kPackagePath), first, last, kPackageSize};
  }
  // Fetches a range through `client`, collecting its bytes.
  static net::RangeResult Fetch(net::HttpClient& client, const net::RangeRequest& request, std::string& bytes) {
    return client.FetchRange(request, [&bytes](std::span<const std::uint8_t> piece) {
      bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      return true;
    });
  }
};

// Several ranges, one connection, exactly the bytes asked for.
TEST_F(RangeRequestTest, RangesComeExactlyAndOnOneConnection) {
  StartServer();
  net::HttpClient client(Settings());
  for (const auto& [first, last] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {0, 0}, {100, 4099}, {kPackageSize - 10, kPackageSize - 1}}) {
    std::string bytes;
    const net::RangeResult result = Fetch(client, Range(first, last), bytes);
    EXPECT_EQ(result.outcome, net::RangeOutcome::kComplete) << result.error;
    EXPECT_EQ(result.status, 206);
    EXPECT_EQ(bytes, package_.substr(first, last - first + 1));
  }
  const std::vector<std::string> lines = server_->AwaitLogLines(3, "connections.log");
  std::set<std::string> connections;
  for (const std::string& line : server_->LogLines("connections.log")) {
    connections.insert(line.substr(0, line.find('\t')));
  }
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(connections.size(), 1u) << "one connection for every range";
}

// What does not answer the range asked for never reaches the receiver.
TEST_F(RangeRequestTest, AnswersThatAreNotTheRangeAreToldApart) {
  struct Case {
    const char* what;
    std::string directives;
    std::string path;
    std::uint64_t first, last, fileSize;
    net::RangeOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"a server that ignores ranges", "max_ranges 0;", kPackagePath, 100, 199, kPackageSize,
       net::RangeOutcome::kRangeIgnored},
      {"a file of another size", "", kPackagePath, 100, 199, kPackageSize + 1, net::RangeOutcome::kWrongRange},
      {"a range past the end", "", kPackagePath, kPackageSize, kPackageSize + 5, kPackageSize + 6,
       net::RangeOutcome::kFailed},
      {"no such file", "", "/dl/qmvt/missing.zip", 0, 9, 10, net::RangeOutcome::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.reset();
    StartServer(c.directives);
    net::HttpClient client(Settings());
    std::string bytes;
    const net::RangeResult result = Fetch(client, {Url(c.path), c.first, c.last, c.fileSize}, bytes);
    EXPECT_EQ(result.outcome, c.outcome) << result.error;
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(result.error.empty());
  }
}

TEST_F(RangeRequestTest, AReceiverCanStopTheTransfer) {
  StartServer();
  net::HttpClient client(Settings());
  std::size_t calls = 0;
  const net::RangeResult result =
      client.FetchRange(Range(0, kPackageSize - 1), [&calls](std::span<const std::uint8_t>) { return ++calls < 1; });
  EXPECT_EQ(result.outcome, net::RangeOutcome::kStopped);
  EXPECT_EQ(calls, 1u);
}

}  // namespace
}  // namespace nettest
