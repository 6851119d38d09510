/*
 * Runs tinyproxy as a child process in a folder that holds its configuration, log and output. The
 * constructor does all the start-up work: it writes the configuration, spawns the child and sets
 * port_ only once a connection succeeds, so a port_ still at -1 means that no attempt came up.
 * Tunnels() learns the CONNECT targets by reading the log that tinyproxy writes.
 */
#include "tests/support/https/proxy_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/https/port_file.h"
#include "tests/support/https/test_certificates.h"

namespace testsupport {
namespace fs = std::filesystem;

ProxyServer::ProxyServer(fs::path dir) : dir_(std::move(dir)) {
  fs::create_directories(dir_);
  // tinyproxy takes its port from its configuration: pick a free one, and another should something
  // take it first.
  for (int attempt = 0; attempt < 3 && port_ < 0; ++attempt) {
    const int port = FreeLoopbackPort();
    {
      // The inner scope closes this stream, so the configuration is flushed to the file before
      // tinyproxy is started.
      std::ofstream conf(dir_ / "tinyproxy.conf", std::ios::trunc);
      conf << "Port " << port << "\n"
           << "Listen 127.0.0.1\n"
           << "Timeout 30\n"
           << "LogFile \"" << (dir_ / "tinyproxy.log").string() << "\"\n"
           << "LogLevel Connect\n"
           << "MaxClients 20\n"
           << "Allow 127.0.0.1\n";  // no ConnectPort line: tunnels to every port
    }
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", (dir_ / "tinyproxy.conf").string()},
        dir_ / "output.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && process_->Running()) {
      if (AcceptsConnections(port)) {
        port_ = port;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (port_ < 0) process_->Stop();
  }
  if (port_ < 0) {
    std::ifstream output(dir_ / "output.log");
    ADD_FAILURE() << "tinyproxy did not start: " << output.rdbuf();
  }
}

ProxyServer::~ProxyServer() = default;

std::vector<std::string> ProxyServer::Tunnels() const {
  std::vector<std::string> tunnels;
  for (const std::string& line : ReadLines(dir_ / "tinyproxy.log")) {
    const std::size_t at = line.find("): CONNECT ");
    if (at == std::string::npos) continue;
    const std::string rest = line.substr(at + 11);
    tunnels.push_back(rest.substr(0, rest.find(' ')));
  }
  return tunnels;
}

}  // namespace testsupport
