#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/https/child_process.h"
#include "tests/support/https/test_certificates.h"

namespace testsupport {

// An HTTPS server of the tests' own for the faults nginx will not produce: a connection reset in
// the middle of the body, or a body that stops arriving after the headers. Runs as a child of the
// test and is killed with it.
class FaultServer {
 public:
  enum class Mode { kResetMidBody, kStallAfterHeaders };

  FaultServer(std::filesystem::path dir, Mode mode, const TestCertificates& certificates);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool running() const { return port_ > 0; }
  std::string Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // Every request line received so far.
  std::vector<std::string> RequestLines() const;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = -1;
};

}  // namespace testsupport
