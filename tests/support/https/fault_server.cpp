#include "tests/support/https/fault_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace testsupport {
namespace fs = std::filesystem;

FaultServer::FaultServer(fs::path dir, Mode mode, const TestCertificates& certificates) : dir_(std::move(dir)) {
  fs::create_directories(dir_);
  const fs::path portFile = dir_ / "port";
  const std::vector<std::string> argv = {
      "/usr/bin/python3",
      std::string(VANTORIA_SOURCE_DIR) + "/tests/support/https/fault_server.py",
      "--mode", mode == Mode::kResetMidBody ? "reset" : "stall",
      "--cert", certificates.certFile.string(),
      "--key", certificates.keyFile.string(),
      "--port-file", portFile.string(),
      "--log", (dir_ / "requests.log").string()};
  process_ = std::make_unique<ChildProcess>(argv, dir_ / "output.log");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && process_->Running()) {
    std::ifstream in(portFile);
    if (int port = 0; in >> port && port > 0) {
      port_ = port;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream output(dir_ / "output.log");
  ADD_FAILURE() << "the fault server did not start: " << output.rdbuf();
}

FaultServer::~FaultServer() = default;

std::vector<std::string> FaultServer::RequestLines() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_ / "requests.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
