#include "net/stats_reporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "sys/log/run_log.h"
#include "tests/support/memory_log.h"
#include "tests/net/https_test.h"
#include "tests/support/run_tool.h"

namespace nettest {
namespace {

class StatsReporterTest : public HttpsTest {
 protected:
  static product::InstallContextPtr ContextWith(const std::string& channelPos, const std::string& bdvid) {
    auto context = std::make_shared<product::InstallContext>();
    product::Identity identity;
    identity.appId = "qmvt";
    identity.channelPos = channelPos;
    identity.bdvid = bdvid;
    identity.appVersion = "1.25.6.91";
    identity.machineId = "0123456789abcdef0123456789abcdef";
    context->SetIdentity(identity);
    return context;
  }

  // Runs the independent checker (the harness's, which the end-to-end tests and the demo use
  // too) on one logged request line; its verdict, "ok" when it passes.
  std::string Check(const std::string& requestLine, std::time_t earliest, std::time_t latest,
                    const std::vector<std::string>& expected) {
    const std::filesystem::path lineFile = home_.root() / "request-line.txt";
    testsupport::WriteFile(lineFile, requestLine);
    std::vector<std::string> argv = {"python3", "-m", "vantoria_harness.stats_events", "check", lineFile.string(),
                                     Profile().statsSigningKey, std::to_string(earliest), std::to_string(latest)};
    argv.insert(argv.end(), expected.begin(), expected.end());
    // Run from scripts/, where the harness package is.
    std::string verdict =
        testsupport::RunTool(argv, std::filesystem::path(VANTORIA_SOURCE_DIR) / "scripts", testsupport::OnFailure::kQuiet)
            .output;
    while (!verdict.empty() && verdict.back() == '\n') verdict.pop_back();
    return verdict;
  }
};

struct ReportCase {
  const char* name;
  std::string channelPos;  // as taken from the installer's file name
  std::string bdvid;
  const char* node;
  const char* fathernode;
  // The same as bdvid, except that an empty one is sent as the word "empty".
  const char* sentBdvid;
};

TEST_F(StatsReporterTest, TheServiceDecodesExactlyTheEventAndVerifiesItsSignature) {
  StartServer();
  const ReportCase cases[] = {
      {"Setup_a b&c\"d_#77.exe", "a b&c\"d", "#77", "install", "inst", "#77"},
      {"Setup_baidu.exe: no third piece", "baidu", "", "inst", "", "empty"},
      {"a name that tries to add members", "x\",\"node\":\"forged", "}{\\", "succeed", "install", "}{\\"},
      {"a browser's copy counter", "pos (1)", "7 7", "iclose", "inst", "7 7"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    const product::InstallContextPtr context = ContextWith(c.channelPos, c.bdvid);
    const std::size_t before = server_->LogLines("stats.log").size();
    const std::time_t earliest = std::time(nullptr);
    net::StatsReporter(Profile()).Report(*context, context->appId(), c.node, c.fathernode, context->channelPos());
    const std::time_t latest = std::time(nullptr);

    const std::vector<std::string> lines = server_->AwaitLogLines(before + 1, "stats.log");
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(Check(lines.back(), earliest, latest,
                    {"appid=qmvt", "mac=0123456789abcdef0123456789abcdef", "appver=1.25.6.91",
                     std::string("fathernode=") + c.fathernode, std::string("node=") + c.node, "pos=" + c.channelPos,
                     std::string("bdvid=") + c.sentBdvid}),
              "ok")
        << lines.back();
  }
}

TEST_F(StatsReporterTest, AnEventTooLongForTheEndpointIsNotSent) {
  StartServer();
  const product::InstallContextPtr context = ContextWith(std::string(300, 'p'), "77");
  net::StatsReporter(Profile()).Report(*context, context->appId(), "install", "inst", context->channelPos());
  EXPECT_TRUE(server_->LogLinesBefore("/api/count/flow", "stats.log").empty());
  EXPECT_TRUE(server_->LogLinesBefore("/hello.txt").empty()) << "nor sent anywhere else";
}

TEST_F(StatsReporterTest, ReportsFromSeveralThreadsAtOnceAllArrive) {
  StartServer();
  const product::InstallContextPtr context = ContextWith("baidu", "77");
  const net::StatsReporter reporter(Profile());
  std::vector<std::thread> threads;
  for (const char* node : {"inst", "install", "error", "iclose"}) {
    threads.emplace_back([&, node] { reporter.Report(*context, context->appId(), node, "inst", context->channelPos()); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(server_->AwaitLogLines(4, "stats.log").size(), 4u);
}

TEST_F(StatsReporterTest, TheSigningKeyIsNeverWrittenToTheLogAndTheRequestIsToldWhenItIsOut) {
  StartServer();
  const product::InstallContextPtr context = ContextWith("baidu", "77");
  auto log = std::make_shared<testsupport::MemoryLog>();
  int sent = 0;
  {
    // No secret named to the log: nothing may write the key in the first place.
    sys::ScopedRunLog scoped(log);
    net::StatsReporter(Profile()).Report(*context, context->appId(), "install", "inst", context->channelPos(),
                                         [&sent] { ++sent; });
  }
  EXPECT_EQ(sent, 1);
  ASSERT_EQ(server_->AwaitLogLines(1, "stats.log").size(), 1u);
  const std::string text = log->text();
  EXPECT_NE(text.find("/api/count/flow?data="), std::string::npos) << text;
  ASSERT_FALSE(Profile().statsSigningKey.empty());
  EXPECT_EQ(text.find(Profile().statsSigningKey), std::string::npos) << text;
}

TEST_F(StatsReporterTest, AnUnreachableServiceLosesTheEventQuietly) {
  product::InstallerProfile profile = Profile();
  profile.statsHost = "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
  const product::InstallContextPtr context = ContextWith("baidu", "77");
  // Refused at once: the report must come back long before the transfer's own time limit.
  const auto started = std::chrono::steady_clock::now();
  net::StatsReporter(profile).Report(*context, context->appId(), "install", "inst", context->channelPos());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace nettest
