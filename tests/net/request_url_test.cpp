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

namespace {

struct EndpointCase {
  const char* url;
  std::optional<std::pair<std::string, int>> endpoint;
};

TEST(EndpointOfTest, IsTheHostAndPortAConnectionGoesTo) {
  const EndpointCase cases[] = {
      {"https://dl.vantoria.com/dl/qmvt/package.zip", std::make_pair("dl.vantoria.com", 443)},
      {"http://dl.vantoria.com/x", std::make_pair("dl.vantoria.com", 80)},
      {"https://pkg.vantoria.test:8443/a?b#c", std::make_pair("pkg.vantoria.test", 8443)},
      {"https://dl.vantoria.com?q=1", std::make_pair("dl.vantoria.com", 443)},
      {"https://user:secret@dl.vantoria.com:444/", std::make_pair("dl.vantoria.com", 444)},
      {"https://[::1]:8443/", std::make_pair("[::1]", 8443)},
      {"https://[::1]/", std::make_pair("[::1]", 443)},
      {"https://127.0.0.1:47443/dl/qmvt/package.zip", std::make_pair("127.0.0.1", 47443)},
      {"https://dl.vantoria.com:0/", std::nullopt},
      {"https://dl.vantoria.com:99999/", std::nullopt},
      {"https://dl.vantoria.com:44x/", std::nullopt},
      {"https://:443/", std::nullopt},
      {"https://[::1/", std::nullopt},
      {"ftp://dl.vantoria.com/", std::nullopt},
      {"dl.vantoria.com/dl", std::nullopt},
  };
  for (const EndpointCase& c : cases) {
    const std::optional<net::UrlEndpoint> endpoint = net::EndpointOf(c.url);
    ASSERT_EQ(endpoint.has_value(), c.endpoint.has_value()) << c.url;
    if (endpoint) {
      EXPECT_EQ(endpoint->host, c.endpoint->first) << c.url;
      EXPECT_EQ(endpoint->port, c.endpoint->second) << c.url;
    }
  }
}

TEST(IsAddressLiteralTest, TellsAddressesFromNames) {
  EXPECT_TRUE(net::IsAddressLiteral("127.0.0.1"));
  EXPECT_TRUE(net::IsAddressLiteral("[::1]"));
  EXPECT_TRUE(net::IsAddressLiteral("[2001:db8::7]"));
  EXPECT_FALSE(net::IsAddressLiteral("dl.vantoria.com"));
  EXPECT_FALSE(net::IsAddressLiteral("127.0.0.1.example"));
  EXPECT_FALSE(net::IsAddressLiteral("::1"));  // only in brackets inside a URL
  EXPECT_FALSE(net::IsAddressLiteral("[dl.vantoria.com]"));
}

}  // namespace
