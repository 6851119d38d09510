#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testsupport {

// A real HTTP proxy (Debian's tinyproxy) on a free loopback port, allowing CONNECT tunnels to any
// port, run as a child of the test and killed with it.
class ProxyServer {
 public:
  explicit ProxyServer(std::filesystem::path dir);
  ~ProxyServer();
  ProxyServer(const ProxyServer&) = delete;
  ProxyServer& operator=(const ProxyServer&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The targets of the CONNECT requests received so far ("host:port").
  std::vector<std::string> Tunnels() const;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = -1;
};

}  // namespace testsupport
