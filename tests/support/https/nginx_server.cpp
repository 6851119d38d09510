/*
 * Runs a real nginx in a folder of its own and reads back what it logged. Start() picks ports and
 * hands them to StartOn(), which writes a fresh configuration, launches nginx and polls until its
 * ports accept connections. Only then are port_ and plainPort_ set, so the origins mean something
 * once Start() has returned true. The log methods read the files again on each call, and the logs
 * grow across restarts in the same folder, so a test that starts the server twice sees the lines
 * of both runs.
 */
#include "tests/support/https/nginx_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// A file that cannot be opened gives an empty string, so a log nginx has not created yet reads as
// a log without lines.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Relative paths such as www and tmp/body are resolved by nginx against the folder given with -p.
// Without a plain port `plainPort` is -1, and "@PLAIN_PORT@" becomes that number too.
std::string Configuration(const NginxServer::Config& config, int port, int plainPort) {
  std::string directives = config.serverDirectives;
  ReplaceAll(directives, "@PORT@", std::to_string(port));
  ReplaceAll(directives, "@PLAIN_PORT@", std::to_string(plainPort));
  std::ostringstream conf;
  // One process: nothing survives a kill of the process the test started.
  conf << "master_process off;\n"
          "worker_processes 1;\n"
          "error_log logs/error.log info;\n"
          "events { worker_connections 64; }\n"
          "http {\n"
          "  client_body_temp_path tmp/body;\n"
          "  proxy_temp_path tmp/proxy;\n"
          "  fastcgi_temp_path tmp/fastcgi;\n"
          "  uwsgi_temp_path tmp/uwsgi;\n"
          "  scgi_temp_path tmp/scgi;\n"
          "  default_type application/octet-stream;\n"
          "  open_file_cache off;\n"
          "  log_format requestline escape=none '$request';\n"
          "  log_format headers escape=none "
          "'$request\\t$http_host\\t$http_accept\\t$http_accept_language\\t$http_user_agent\\t$http_connection';\n"
          "  log_format connection escape=none '$connection\\t$request';\n"
          "  access_log logs/access.log requestline;\n"
          "  access_log logs/headers.log headers;\n"
          "  access_log logs/connections.log connection;\n"
          "  server {\n"
          "    listen 127.0.0.1:" << port << " ssl;\n";
  // Both listeners belong to the same server block, so plain requests meet the same locations and
  // land in the same logs.
  if (plainPort > 0) conf << "    listen 127.0.0.1:" << plainPort << ";\n";
  conf << "    server_name localhost;\n"
          "    ssl_certificate " << config.certificates.certFile.string() << ";\n"
          "    ssl_certificate_key " << config.certificates.keyFile.string() << ";\n"
          "    root www;\n"
          "    absolute_redirect off;\n"
       << directives << "\n"
          "  }\n"
          "}\n";
  return conf.str();
}

}  // namespace

NginxServer::NginxServer(fs::path dir) : dir_(std::move(dir)) {
  // nginx creates the last folder of a temp path such as tmp/body but not its parent, so tmp must
  // exist before the start; so must conf, since the stream that writes nginx.conf makes no
  // folders.
  for (const char* sub : {"conf", "logs", "www", "tmp"}) fs::create_directories(dir_ / sub);
}

NginxServer::~NginxServer() { Stop(); }

// Destroying the ChildProcess ends nginx and reaps it. The port members keep their values, so
// Origin() still names the old port afterwards.
void NginxServer::Stop() { process_.reset(); }

bool NginxServer::Start(const Config& config) {
  // The port is free when picked but may be taken before nginx binds it (ctest runs tests side
  // by side): pick again then.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int port = FreeLoopbackPort();
    const int plainPort = config.plainHttp ? FreeLoopbackPort() : -1;
    if (StartOn(config, port, plainPort)) return true;
  }
  // An attempt fails for other reasons than a taken port: a bad directive fails all eight and is
  // reported only here. ADD_FAILURE does not leave the test, so the caller must still check the
  // result.
  ADD_FAILURE() << "nginx did not start:\n" << ErrorLog();
  return false;
}

bool NginxServer::StartOn(const Config& config, int port, int plainPort) {
  Stop();
  {
    // The block closes the stream, which flushes the file before nginx reads it.
    std::ofstream conf(dir_ / "conf/nginx.conf", std::ios::trunc);
    conf << Configuration(config, port, plainPort);
  }
  // "daemon off" keeps nginx from forking into the background: the process that ChildProcess
  // watches and ends is then the server itself. -e names the error log for messages from before
  // the configuration is read.
  const std::vector<std::string> argv = {kNginx,
                                         "-p", dir_.string() + "/",
                                         "-c", (dir_ / "conf/nginx.conf").string(),
                                         "-e", (dir_ / "logs/error.log").string(),
                                         "-g", "daemon off; pid " + (dir_ / "logs/nginx.pid").string() + ";"};
  process_ = std::make_unique<ChildProcess>(argv, dir_ / "logs/stderr.log");
  if (!process_->started()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // nginx that has exited, say because a port was taken, ends the attempt at once instead of
    // using up the ten seconds.
    if (!process_->Running()) return false;
    if (AcceptsConnections(port) && (plainPort < 0 || AcceptsConnections(plainPort))) {
      port_ = port;
      plainPort_ = plainPort;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Stop();
  return false;
}

std::string NginxServer::Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string NginxServer::PlainOrigin() const { return "http://127.0.0.1:" + std::to_string(plainPort_); }

std::vector<std::string> NginxServer::LogLines(const std::string& name) const {
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(dir_ / "logs" / name));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A timeout is no failure here: the lines found so far are returned, which may be fewer than
// `count`, or more if further requests came in.
std::vector<std::string> NginxServer::AwaitLogLines(std::size_t count, const std::string& name) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<std::string> lines = LogLines(name);
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = LogLines(name);
  }
  return lines;
}

// For example, a log of /a, marker 1, /b, /c and the new marker 2 gives i = 4 and first = 2, so /b
// and /c are returned.
std::vector<std::string> NginxServer::LogLinesBefore(const std::string& markerTarget, const std::string& name) const {
  // "/f" becomes "/f?marker=N" and "/f?x=1" becomes "/f?x=1&marker=N". The clock count N tells
  // this marker from earlier ones in the same log.
  const std::string marker = markerTarget + (markerTarget.find('?') == std::string::npos ? "?" : "&") + "marker=" +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  {
    // Only a marker for the log: it must get through whatever certificate the test serves.
    ChildProcess curl({"/usr/bin/curl", "-s", "-o", "/dev/null", "--max-time", "10", "--insecure", Origin() + marker},
                      dir_ / "logs/marker-client.log");
    // curl gives up by itself after ten seconds; this longer limit is a backstop, and leaving the
    // block stops a curl that still runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (curl.Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::vector<std::string> lines = LogLines(name);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(marker) != std::string::npos) {
        lines.resize(i);
        // Only what came after an earlier marker (of this server or one before it in this folder).
        std::size_t first = 0;
        // Finds the last earlier marker; without one `first` stays 0 and nothing is cut. Any line
        // with "marker=" counts, so a test's own requests must not contain that text.
        for (std::size_t j = 0; j < lines.size(); ++j) {
          if (lines[j].find("marker=") != std::string::npos) first = j + 1;
        }
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
        return lines;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the marker request " << marker << " never reached logs/" << name;
      return lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string NginxServer::ErrorLog() const { return ReadAll(dir_ / "logs/error.log") + ReadAll(dir_ / "logs/stderr.log"); }

std::string PatternBytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  // With seed 'a' the bytes run a, h, o, v, c and stay within a to z. i * 7 alone would repeat
  // every 26 bytes; i / 251 moves the pattern on by one letter every 251 bytes (byte 251 is q, not
  // p), so a shift by 26 shows in longer bodies too.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>((i * 7 + i / 251) % 26));
  return bytes;
}

}  // namespace testsupport
