#include "tests/net/https_test.h"

#include "product/profiles/common_profile.h"

namespace nettest {

void HttpsTest::SetUp() {
  const std::optional<testsupport::TestCertificates> certificates = testsupport::MakeTestCertificates(home_.root() / "ca");
  ASSERT_TRUE(certificates.has_value());
  certificates_ = *certificates;
  package_ = testsupport::PatternBytes(kPackageSize);
}

void HttpsTest::StartServer(const std::string& extraDirectives, bool plainHttp) {
  StartServerWith(certificates_, std::string(kStandardLocations) + extraDirectives, plainHttp);
}

void HttpsTest::StartServerWith(const testsupport::TestCertificates& certificates, const std::string& directives,
                                bool plainHttp) {
  server_ = std::make_unique<testsupport::NginxServer>(home_.root() / "nginx");
  const std::filesystem::path www = server_->WebRoot();
  testsupport::WriteFile(www / "dl/qmvt/package.zip", package_);
  testsupport::WriteFile(www / "hello.txt", "hello");
  testsupport::WriteFile(www / "errors/404.html", "<html>no such thing here</html>");
  testsupport::WriteFile(www / "slow/package.bin", testsupport::PatternBytes(200000, 'k'));
  for (const std::size_t size : {10, 511, 512, 513}) {
    testsupport::WriteFile(www / "size" / std::to_string(size), testsupport::PatternBytes(size));
  }
  ASSERT_TRUE(server_->Start({certificates, directives, plainHttp}));
}

net::TransferSettings HttpsTest::Settings() const {
  net::TransferSettings settings;
  settings.caBundlePath = certificates_.caFile.string();
  settings.lowSpeedTimeSeconds = 2;
  return settings;
}

product::InstallerProfile HttpsTest::Profile() const {
  product::InstallerProfile profile = product::VantoriaProductSettings();
  if (server_) {
    profile.packageUrl = Url(kPackagePath);
    profile.statsHost = "127.0.0.1:" + std::to_string(server_->port());
  }
  profile.caBundlePath = certificates_.caFile.string();
  profile.lowSpeedTimeSeconds = 2;
  return profile;
}

}  // namespace nettest
