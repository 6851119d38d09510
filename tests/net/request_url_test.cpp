#include "net/request_url.h"

#include <gtest/gtest.h>

namespace {

struct SchemeCase {
  const char* url;
  const char* requested;
};

TEST(WithDefaultSchemeTest, PrefixesOnlyUrlsThatNameNoScheme) {
  const SchemeCase cases[] = {
      {"stat.example.com/api/count/flow", "http://stat.example.com/api/count/flow"},
      {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"https://stat.example.com/a", "https://stat.example.com/a"},
      {"http://stat.example.com/a", "http://stat.example.com/a"},
      // A scheme anywhere counts, even inside the query.
      {"stat.example.com/r?to=http://other/", "stat.example.com/r?to=http://other/"},
      {"stat.example.com/r?to=https://other/", "stat.example.com/r?to=https://other/"},
      {"ftp://files.example.com/a", "http://ftp://files.example.com/a"},
  };
  for (const SchemeCase& c : cases) {
    EXPECT_EQ(net::WithDefaultScheme(c.url), c.requested) << c.url;
  }
}

struct HostCase {
  const char* url;
  std::optional<std::string> hostLine;
};

TEST(HostLineTest, IsTheTextAfterTheSchemeUpToTheFirstSlash) {
  const HostCase cases[] = {
      {"https://stat.example.com/api/count/flow?data=x", "Host: stat.example.com"},
      {"https://127.0.0.1:47443/dl/qmvt/package.zip", "Host: 127.0.0.1:47443"},
      {"https://stat.example.com", "Host: stat.example.com"},
      {"https://stat.example.com:8443", "Host: stat.example.com:8443"},
      {"   https://stat.example.com:8443/a   ", "Host: stat.example.com:8443"},
      {"http://h/", "Host: h"},
      {"stat.example.com/path", std::nullopt},
      {"", std::nullopt},
      {"     ", std::nullopt},
  };
  for (const HostCase& c : cases) {
    EXPECT_EQ(net::HostLine(c.url), c.hostLine) << '"' << c.url << '"';
  }
}

}  // namespace
