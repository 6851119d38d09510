#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/https/test_certificates.h"

namespace testsupport {

// An HTTPS server of the tests' own for the faults nginx will not produce: a connection reset in
// the middle of the body, a body that stops arriving after the headers, or a file whose every
// answer is cut off after some bytes (with ranges, to be continued). Runs as a child of the test
// and is killed with it.
class FaultServer {
 public:
  enum class Mode { kResetMidBody, kStallAfterHeaders, kCutEveryAnswer };

  struct Options {
    Mode mode = Mode::kResetMidBody;
    std::string host = "127.0.0.1";  // any loopback address
    int port = 0;                     // 0: a free one
    // kCutEveryAnswer: the file served, the body bytes an answer carries before the connection
    // is reset, and how many answers are cut (none: all).
    std::filesystem::path body;
    std::size_t cutAfter = 2000;
    std::optional<int> cuts;
    bool ignoreRange = false;         // always the whole file, 200
    bool newVersionEachTime = false;  // another ETag every answer, ranges answered all the same
  };

  // One answer of kCutEveryAnswer.
  struct Answer {
    int status = 0;
    std::uint64_t firstByte = 0;
    std::uint64_t bodyBytesSent = 0;
  };

  FaultServer(std::filesystem::path dir, Mode mode, const TestCertificates& certificates);
  FaultServer(std::filesystem::path dir, const Options& options, const TestCertificates& certificates);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  std::string Origin() const { return "https://" + host_ + ":" + std::to_string(port_); }
  // Every request line received so far.
  std::vector<std::string> RequestLines() const;
  // Every answer of kCutEveryAnswer so far.
  std::vector<Answer> Answers() const;

 private:
  std::filesystem::path dir_;
  std::string host_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = -1;
};

}  // namespace testsupport
