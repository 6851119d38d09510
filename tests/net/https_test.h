#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "product/installer_profile.h"
#include "net/http_client.h"
#include "tests/support/https/nginx_server.h"
#include "tests/support/https/test_certificates.h"
#include "tests/support/isolated_home.h"

namespace nettest {

// Served by every test server (relative to its document root) and the locations that serve them,
// beside the installer's addresses every server has (the package, its signature, the statistics
// endpoint logged to stats.log, the service page).
inline constexpr const char* kPackagePath = "/dl/qmvt/package.zip";
inline constexpr std::size_t kPackageSize = 40000;

inline constexpr const char* kStandardLocations = R"(
    error_page 404 /errors/404.html;
    location = /moved { return 302 /dl/qmvt/package.zip; }
    location = /moved-hello { return 302 /hello.txt; }
    location = /choices { return 300 "pick one"; }
    location = /loop { return 302 /loop; }
    location /slow/ { limit_rate 96k; }
)";

// A fresh home, a test authority made for this test, and an nginx started on demand; the server
// is stopped before the home folder goes.
class HttpsTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override;

  // Starts nginx with the standard locations and content plus `extraDirectives`.
  void StartServer(const std::string& extraDirectives = "", bool plainHttp = false);
  void StartServerWith(const testsupport::TestCertificates& certificates, const std::string& directives,
                       bool plainHttp = false);

  std::string Url(const std::string& path) const { return server_->Origin() + path; }
  net::TransferSettings Settings() const;
  // The product's settings, aimed at the test server and trusting the test authority.
  product::InstallerProfile Profile() const;
  std::filesystem::path Target() const { return home_.tmpDir() / "download.bin"; }

  testsupport::TestCertificates certificates_;
  std::string package_;
  std::unique_ptr<testsupport::NginxServer> server_;
};

}  // namespace nettest
