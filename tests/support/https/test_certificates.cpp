/*
 * Makes throw-away certificates by running the source tree's script, and uses short-lived TCP
 * sockets to find a free loopback port or to probe one. A server is started on a port from
 * FreeLoopbackPort() and then polled with AcceptsConnections().
 */
#include "tests/support/https/test_certificates.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "tests/support/run_tool.h"

#ifndef VANTORIA_SOURCE_DIR
#error "VANTORIA_SOURCE_DIR must name the source tree"
#endif

namespace testsupport {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

std::optional<TestCertificates> MakeTestCertificates(const std::filesystem::path& dir,
                                                     const std::string& subjectAltName) {
  std::vector<std::string> argv = {std::string(VANTORIA_SOURCE_DIR) + "/scripts/make-test-ca.sh", dir.string()};
  if (!subjectAltName.empty()) argv.push_back(subjectAltName);
  // Only the exit code is checked: the three file names below must match what the script writes.
  if (RunTool(argv).exitCode != 0) return std::nullopt;
  return TestCertificates{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
}

int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. Closing
  // the socket gives the port up again, so another process may take it before the caller binds it.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof(address);
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool AcceptsConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  // Only a TCP connect: nothing is sent and no TLS handshake is tried.
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

}  // namespace testsupport
