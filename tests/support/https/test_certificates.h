#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// A server certificate and the test authority that signed it, made at test time.
struct TestCertificates {
  std::filesystem::path caFile;    // trust this
  std::filesystem::path certFile;  // served by the server
  std::filesystem::path keyFile;
};

// Makes a new authority and a server certificate in `dir` with scripts/make-test-ca.sh. The
// certificate names 127.0.0.1 and localhost unless `subjectAltName` says otherwise
// ("DNS:other.example"). Nullopt when the script fails.
std::optional<TestCertificates> MakeTestCertificates(const std::filesystem::path& dir,
                                                     const std::string& subjectAltName = "");

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeLoopbackPort();

// True once something accepts connections on 127.0.0.1:port.
bool AcceptsConnections(int port);

}  // namespace testsupport
