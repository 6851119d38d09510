#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/https/child_process.h"
#include "tests/support/https/test_certificates.h"

namespace testsupport {

// A real nginx serving HTTPS on a free loopback port, run unprivileged-style as a child of the
// test under a folder of its own, and killed when the object goes (also when the test fails).
//
// The folder holds conf/, logs/, temp folders and www/, the document root. Every request line is
// logged exactly as received, one a line, to logs/access.log; logs/headers.log adds the request
// headers the client sent, tab-separated: request, Host, Accept, Accept-Language, User-Agent,
// Connection; logs/connections.log the serial number of the connection the request came on, a
// tab, and the request line.
class NginxServer {
 public:
  struct Config {
    TestCertificates certificates;  // what the server presents
    // Inside server { }: locations, limit_rate, error_page ...; "@PORT@" and "@PLAIN_PORT@" stand
    // for the ports picked at start.
    std::string serverDirectives;
    bool plainHttp = false;         // also listen for plain HTTP on plainPort()
  };

  // Writes www/ content before Start() if the test wishes; the folder is made here.
  explicit NginxServer(std::filesystem::path dir);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Starts nginx with `config`; false (with the error log in the failure message) if it did not
  // come up.
  bool Start(const Config& config);
  void Stop();

  int port() const { return port_; }
  int plainPort() const { return plainPort_; }
  std::string Origin() const;       // "https://127.0.0.1:<port>"
  std::string PlainOrigin() const;  // "http://127.0.0.1:<plainPort>"
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path WebRoot() const { return dir_ / "www"; }

  // The lines of logs/<name>. nginx writes each line with one write(), so whole lines only.
  std::vector<std::string> LogLines(const std::string& name = "access.log") const;
  // nginx logs a request after it has sent the answer, so a client may finish a moment before
  // its line appears: waits (a few seconds at most) until logs/<name> holds `count` lines.
  std::vector<std::string> AwaitLogLines(std::size_t count, const std::string& name = "access.log") const;
  // The lines of logs/<name> that came before a marker request sent now to `markerTarget` (a path
  // whose location logs to <name>): every request that ended before this call is in them, so a
  // test can tell "nothing arrived" from "not written yet". Lines before an earlier marker are
  // left out. Fails the test if the marker never shows.
  std::vector<std::string> LogLinesBefore(const std::string& markerTarget, const std::string& name = "access.log") const;
  std::string ErrorLog() const;

 private:
  bool StartOn(const Config& config, int port, int plainPort);

  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = -1;
  int plainPort_ = -1;
};

// Writes `size` bytes of a recognisable pattern (so that a shifted or doubled body shows).
std::string PatternBytes(std::size_t size, char seed = 'a');

}  // namespace testsupport
