/*
 * Runs a Python DNS server as a child process and learns its port through a file. The constructor
 * turns the records into arguments, starts the script and waits for the port; Queries rereads the
 * log on each call.
 */
#include "tests/support/https/dns_server.h"

#include <gtest/gtest.h>

#include "tests/support/https/port_file.h"

namespace testsupport {
namespace fs = std::filesystem;

DnsServer::DnsServer(fs::path dir, const std::map<std::string, std::string>& records, Mode mode)
    : dir_(std::move(dir)) {
  fs::create_directories(dir_);
  std::vector<std::string> argv = {"/usr/bin/python3",
                                   std::string(VANTORIA_SOURCE_DIR) + "/tests/support/https/dns_server.py",
                                   "--port-file", (dir_ / "port").string(),
                                   "--log", (dir_ / "queries.log").string()};
  for (const auto& [name, address] : records) {
    argv.push_back("--record");
    argv.push_back(name + "=" + address);
  }
  if (mode == Mode::kSilent) argv.push_back("--silent");
  process_ = std::make_unique<ChildProcess>(argv, dir_ / "output.log");
  port_ = AwaitPortFile(*process_, dir_ / "port", dir_ / "output.log", "the DNS server");
}

// Destroying `process_` stops the server.
DnsServer::~DnsServer() = default;

std::vector<std::string> DnsServer::Queries() const { return ReadLines(dir_ / "queries.log"); }

}  // namespace testsupport
