#include <gtest/gtest.h>

#include "net/http_client.h"
#include "tests/net/https_test.h"

namespace nettest {
namespace {

using GetTest = HttpsTest;

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/70.0.3538.25 "
    "Safari/537.36 Core/1.70.3878.400 QQBrowser/10.8.4518.400";

struct GetCase {
  const char* path;
  std::int32_t status;
  const char* body;
};

TEST_F(GetTest, ReturnsTheFinalStatusWithItsBodyEvenForAnErrorStatus) {
  StartServer();
  const GetCase cases[] = {
      {"/hello.txt", 200, "hello"},
      {"/moved-hello", 200, "hello"},  // a redirect is followed
      {"/missing", 404, "<html>no such thing here</html>"},
      {"/choices", 300, "pick one"},
  };
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  for (const GetCase& c : cases) {  // one client, its handle reused for every request
    std::string response = "stale";
    EXPECT_EQ(client.Get(Url(c.path), response), c.status) << c.path;
    EXPECT_EQ(response, c.body) << c.path;
  }
}

TEST_F(GetTest, GivesUpOnARedirectCircle) {
  StartServer();
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  EXPECT_EQ(client.Get(Url("/loop"), response), 302);
  EXPECT_NE(response.find("redirect"), std::string::npos) << response;
  EXPECT_EQ(server_->AwaitLogLines(31).size(), 31u);  // the first request and 30 redirects
}

TEST_F(GetTest, SendsTheStandardHeaderLinesWithTheHostAndPortOfTheUrl) {
  StartServer();
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  ASSERT_EQ(client.Get(Url("/hello.txt"), response), 200);

  const std::vector<std::string> lines = server_->AwaitLogLines(1, "headers.log");
  ASSERT_EQ(lines.size(), 1u);
  const std::string expected = "GET /hello.txt HTTP/1.1\t127.0.0.1:" + std::to_string(server_->port()) +
                               "\t*/*\tzh-CN\t" + kUserAgent + "\tKeep-Alive";
  EXPECT_EQ(lines[0], expected);
}

TEST_F(GetTest, RequestsAUrlWithoutSchemeOverPlainHttp) {
  StartServer("", /*plainHttp=*/true);
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  const std::string hostAndPort = "127.0.0.1:" + std::to_string(server_->plainPort());
  EXPECT_EQ(client.Get(hostAndPort + "/hello.txt", response), 200);
  EXPECT_EQ(response, "hello");
  const std::vector<std::string> lines = server_->AwaitLogLines(1, "headers.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find('\t', lines[0].find('\t') + 1)),
            "GET /hello.txt HTTP/1.1\t" + hostAndPort);
}

// The Host line is built from the trimmed text (see HostLineTest), but the URL goes to libcurl
// unchanged, and this libcurl refuses a URL with surrounding spaces before any traffic.
TEST_F(GetTest, AUrlWithSurroundingSpacesIsHandedToLibcurlAsItIs) {
  StartServer();
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  EXPECT_EQ(client.Get("  " + Url("/hello.txt") + "  ", response), 0);
  EXPECT_EQ(response, "URL using bad/illegal format or missing URL");
  EXPECT_TRUE(server_->LogLinesBefore("/hello.txt").empty());
}

TEST_F(GetTest, WithoutInitLibCurlFailsWithCode48) {
  net::HttpClient client(Settings());
  std::string response;
  EXPECT_EQ(client.Get("https://127.0.0.1:1/x", response), 48);
  EXPECT_EQ(response, "InitLibCurl is not invoked");
}

TEST_F(GetTest, WithAnEmptyUrlReturnsZeroAndLeavesTheResponseAlone) {
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response = "untouched";
  EXPECT_EQ(client.Get("", response), 0);
  EXPECT_EQ(response, "untouched");
}

TEST_F(GetTest, ATransferErrorGivesZeroAndLibcurlsMessage) {
  const int closedPort = testsupport::FreeLoopbackPort();
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  EXPECT_EQ(client.Get("https://127.0.0.1:" + std::to_string(closedPort) + "/x", response), 0);
  EXPECT_NE(response.find(std::to_string(closedPort)), std::string::npos) << response;
}

TEST_F(GetTest, ABodyFromAnEarlierRequestNeverLeaksIntoAFailedOne) {
  StartServer();
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  ASSERT_EQ(client.Get(Url("/hello.txt"), response), 200);
  server_->Stop();
  EXPECT_EQ(client.Get(Url("/hello.txt"), response), 0);
  EXPECT_NE(response, "hello");
  EXPECT_FALSE(response.empty());
}

}  // namespace
}  // namespace nettest
