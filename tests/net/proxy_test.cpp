#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "net/request_proxy.h"
#include "net/http_client.h"
#include "sys/log/run_log.h"
#include "tests/support/memory_log.h"
#include "tests/net/https_test.h"
#include "tests/support/https/proxy_server.h"
#include "tests/support/run_tool.h"

namespace nettest {
namespace {
namespace fs = std::filesystem;

constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Sets environment variables for the life of the object and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// nginx with the package, and tinyproxy beside it; no proxy variable of the machine running the
// tests leaks in.
class ProxyTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    for (const char* name : kProxyVariables) environment_.Set(name, std::nullopt);
    StartServer();
    proxy_ = std::make_unique<testsupport::ProxyServer>(home_.root() / "proxy");
    ASSERT_TRUE(proxy_->running());
  }

  std::string Tunnel() const { return "127.0.0.1:" + std::to_string(server_->port()); }

  ScopedEnvironment environment_;
  std::unique_ptr<testsupport::ProxyServer> proxy_;
};

TEST_F(ProxyTest, ProxyVariablesAreFollowedAsLibcurlDefinesThem) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    bool tunnelled;
  };
  const std::string proxy = proxy_->Url();
  const Case cases[] = {
      {"https_proxy", {{"https_proxy", proxy}}, true},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy}}, true},
      {"all_proxy", {{"all_proxy", proxy}}, true},
      // libcurl takes http_proxy for http URLs only, and the desktop is not asked either.
      {"http_proxy alone", {{"http_proxy", proxy}}, false},
      {"no_proxy names the host", {{"https_proxy", proxy}, {"no_proxy", "localhost,127.0.0.1"}}, false},
      {"NO_PROXY *", {{"https_proxy", proxy}, {"NO_PROXY", "*"}}, false},
      {"no_proxy names another host", {{"https_proxy", proxy}, {"no_proxy", "example.com"}}, true},
  };
  net::HttpClient client(Settings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment variables;
    for (const auto& [name, value] : c.variables) variables.Set(name, value);
    const std::size_t tunnelsBefore = proxy_->Tunnels().size();
    ASSERT_TRUE(client.DownloadFile({}, Url(kPackagePath), "", Target()));
    EXPECT_EQ(testsupport::ReadFile(Target()), package_);
    const std::vector<std::string> tunnels = proxy_->Tunnels();
    if (c.tunnelled) {
      ASSERT_EQ(tunnels.size(), tunnelsBefore + 1);
      EXPECT_EQ(tunnels.back(), Tunnel());
    } else {
      EXPECT_EQ(tunnels.size(), tunnelsBefore);
    }
  }
  EXPECT_EQ(server_->AwaitLogLines(std::size(cases)).size(), std::size(cases));
}

TEST_F(ProxyTest, AStatisticsRequestGoesThroughTheProxyToo) {
  environment_.Set("https_proxy", proxy_->Url());
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  EXPECT_EQ(client.Get(Url("/hello.txt"), response), 200);
  EXPECT_EQ(response, "hello");
  EXPECT_EQ(proxy_->Tunnels(), std::vector<std::string>{Tunnel()});
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                            (i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) << 8 : 0) |
                            (i + 2 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 2]) : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

TEST_F(ProxyTest, AProxyPasswordGivenInAVariableNeverReachesTheLog) {
  const std::string password = "Pw0rd-Zq81x";
  std::string withCredentials = proxy_->Url();
  withCredentials.insert(std::string("http://").size(), "alice:" + password + "@");
  environment_.Set("https_proxy", withCredentials);
  auto log = std::make_shared<testsupport::MemoryLog>();
  {
    sys::ScopedRunLog scoped(log);
    net::HttpClient client(Settings());
    ASSERT_TRUE(client.DownloadFile({}, Url(kPackagePath), "", Target()));
    ASSERT_TRUE(client.InitLibCurl());
    std::string response;
    EXPECT_EQ(client.Get(Url("/hello.txt"), response), 200);
  }
  EXPECT_EQ(proxy_->Tunnels().size(), 2u);
  const std::string text = log->text();
  // The log holds the requests and libcurl's trace of them, the proxy's request header included...
  EXPECT_NE(text.find("download " + Url(kPackagePath)), std::string::npos) << text;
  EXPECT_NE(text.find("complete, status 200, " + std::to_string(kPackageSize) + " bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("GET " + Url("/hello.txt") + ": status 200"), std::string::npos) << text;
  EXPECT_NE(text.find("Proxy-Authorization: ***"), std::string::npos) << text;
  // ...and never the password, plain or in the header's base64.
  EXPECT_EQ(text.find(password), std::string::npos) << text;
  EXPECT_EQ(text.find(Base64("alice:" + password)), std::string::npos) << text;
}

TEST(ProxyVariableSetTest, OnlyTheProxyVariablesLibcurlReadsCount) {
  ScopedEnvironment environment;
  for (const char* name : kProxyVariables) environment.Set(name, std::nullopt);
  environment.Set("HTTP_PROXY", "http://proxy:3128");  // libcurl never reads the upper-case one
  environment.Set("no_proxy", "example.com");           // an exception list names no proxy
  environment.Set("ALL_PROXY", "");                     // empty is unset
  EXPECT_FALSE(net::ProxyVariableSet());
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ScopedEnvironment one;
    one.Set(name, "http://proxy:3128");
    EXPECT_TRUE(net::ProxyVariableSet()) << name;
  }
}

// The desktop's settings are read by a process of their own: GLib picks its proxy resolver and
// settings store once per process. The settings live in the test's own GSettings store (the
// keyfile back end under the isolated XDG_CONFIG_HOME; dconf on a real GNOME desktop).
class DesktopProxyTest : public ProxyTest {
 protected:
  void SetUp() override {
    ProxyTest::SetUp();
    if (HasFatalFailure()) return;
    environment_.Set("XDG_CURRENT_DESKTOP", "GNOME");
    environment_.Set("GSETTINGS_BACKEND", "keyfile");
    environment_.Set("GIO_USE_PROXY_RESOLVER", std::nullopt);
  }

  void Settings(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
      const std::string dot = key.substr(0, key.rfind(' '));
      ASSERT_EQ(testsupport::RunTool({"/usr/bin/gsettings", "set", dot, key.substr(key.rfind(' ') + 1), value}).exitCode,
                0);
    }
  }

  // Runs the download in a fresh process; true when the package arrived whole.
  bool ProbeDownload() {
    const testsupport::ToolRun probe =
        testsupport::RunTool({DOWNLOAD_PROBE, Url(kPackagePath), Target().string(), certificates_.caFile.string()}, {},
                             testsupport::OnFailure::kQuiet);
    probeOutput_ = probe.output + probe.errors;
    return probe.exitCode == 0 && testsupport::ReadFile(Target()) == package_;
  }

  std::string probeOutput_;
};

TEST_F(DesktopProxyTest, TheGnomeSettingsProxyCarriesTheDownloadUnlessTheHostIsIgnored) {
  const std::string port = std::to_string(proxy_->port());
  Settings({{"org.gnome.system.proxy mode", "'manual'"},
            {"org.gnome.system.proxy ignore-hosts", "['example.com']"},
            {"org.gnome.system.proxy.https host", "'127.0.0.1'"},
            {"org.gnome.system.proxy.https port", port}});
  ASSERT_TRUE(fs::exists(home_.configHome() / "glib-2.0/settings/keyfile")) << "the settings went elsewhere";
  EXPECT_TRUE(ProbeDownload()) << probeOutput_;
  EXPECT_NE(probeOutput_.find("proxy: http://127.0.0.1:" + port), std::string::npos) << probeOutput_;
  EXPECT_EQ(proxy_->Tunnels(), std::vector<std::string>{Tunnel()});

  // The ignore-list names the host: direct.
  Settings({{"org.gnome.system.proxy ignore-hosts", "['localhost', '127.0.0.0/8']"}});
  EXPECT_TRUE(ProbeDownload()) << probeOutput_;
  EXPECT_NE(probeOutput_.find("proxy: none"), std::string::npos) << probeOutput_;
  EXPECT_EQ(proxy_->Tunnels().size(), 1u);

  // "No proxy" on the desktop: direct.
  Settings({{"org.gnome.system.proxy ignore-hosts", "['example.com']"}, {"org.gnome.system.proxy mode", "'none'"}});
  EXPECT_TRUE(ProbeDownload()) << probeOutput_;
  EXPECT_EQ(proxy_->Tunnels().size(), 1u);
}

TEST_F(DesktopProxyTest, AProxyVariableTakesPriorityOverTheDesktop) {
  // The desktop names a proxy that does not exist; the variable names the real one.
  Settings({{"org.gnome.system.proxy mode", "'manual'"},
            {"org.gnome.system.proxy.https host", "'127.0.0.1'"},
            {"org.gnome.system.proxy.https port", "9"}});
  environment_.Set("https_proxy", proxy_->Url());
  EXPECT_TRUE(ProbeDownload()) << probeOutput_;
  EXPECT_EQ(proxy_->Tunnels(), std::vector<std::string>{Tunnel()});

  // And its no_proxy keeps the download direct although the desktop names a proxy.
  environment_.Set("https_proxy", std::nullopt);
  environment_.Set("no_proxy", "127.0.0.1");
  Settings({{"org.gnome.system.proxy.https port", std::to_string(proxy_->port())}});
  EXPECT_TRUE(ProbeDownload()) << probeOutput_;
  EXPECT_EQ(proxy_->Tunnels().size(), 1u);
}

}  // namespace
}  // namespace nettest
