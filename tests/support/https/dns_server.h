#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testsupport {

// A DNS server of the test's own on a free loopback UDP port that knows only the names it is
// given (every other name is unknown), or that never answers. Runs as a child of the test.
class DnsServer {
 public:
  enum class Mode { kAnswer, kSilent };

  // `records`: name -> IPv4 address.
  DnsServer(std::filesystem::path dir, const std::map<std::string, std::string>& records, Mode mode = Mode::kAnswer);
  ~DnsServer();
  DnsServer(const DnsServer&) = delete;
  DnsServer& operator=(const DnsServer&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  // How a resolver list names this server: "127.0.0.1:<port>".
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Every query received so far, "name TYPE".
  std::vector<std::string> Queries() const;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = -1;
};

}  // namespace testsupport
