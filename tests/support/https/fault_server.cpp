/*
 * Runs a Python HTTPS server that misbehaves as its options ask. Both constructors end in the one
 * taking Options, which builds the command line, starts the child and waits for the port file.
 * RequestLines and Answers reread the logs in `dir_` on each call, so they can be polled while the
 * server runs.
 */
#include "tests/support/https/fault_server.h"

#include <sstream>

#include "tests/support/https/port_file.h"

namespace testsupport {
namespace fs = std::filesystem;

namespace {

// These words are the script's `--mode` values and must change together with it. The final return
// covers a value outside the enumeration.
const char* ModeName(FaultServer::Mode mode) {
  switch (mode) {
    case FaultServer::Mode::kResetMidBody: return "reset";
    case FaultServer::Mode::kStallAfterHeaders: return "stall";
    case FaultServer::Mode::kCutEveryAnswer: return "cut";
  }
  return "reset";
}

FaultServer::Options WithMode(FaultServer::Mode mode) {
  FaultServer::Options options;
  options.mode = mode;
  return options;
}

}  // namespace

FaultServer::FaultServer(fs::path dir, Mode mode, const TestCertificates& certificates)
    : FaultServer(std::move(dir), WithMode(mode), certificates) {}

FaultServer::FaultServer(fs::path dir, const Options& options, const TestCertificates& certificates)
    : dir_(std::move(dir)), host_(options.host) {
  fs::create_directories(dir_);
  const fs::path portFile = dir_ / "port";
  std::vector<std::string> argv = {
      "/usr/bin/python3",
      std::string(VANTORIA_SOURCE_DIR) + "/tests/support/https/fault_server.py",
      "--mode", ModeName(options.mode),
      "--cert", certificates.certFile.string(),
      "--key", certificates.keyFile.string(),
      "--host", options.host,
      "--port", std::to_string(options.port),
      "--port-file", portFile.string(),
      "--log", (dir_ / "requests.log").string(),
      "--answers", (dir_ / "answers.log").string(),
      "--cut-after", std::to_string(options.cutAfter)};
  if (!options.body.empty()) {
    argv.push_back("--body");
    argv.push_back(options.body.string());
  }
  // Leaving the argument out differs from passing 0: an empty optional means that all answers are
  // cut.
  if (options.cuts) {
    argv.push_back("--cuts");
    argv.push_back(std::to_string(*options.cuts));
  }
  if (options.ignoreRange) argv.push_back("--ignore-range");
  if (options.newVersionEachTime) argv.push_back("--new-version-each-time");
  process_ = std::make_unique<ChildProcess>(argv, dir_ / "output.log");
  port_ = AwaitPortFile(*process_, portFile, dir_ / "output.log", "the fault server");
}

FaultServer::~FaultServer() = default;

std::vector<std::string> FaultServer::RequestLines() const { return ReadLines(dir_ / "requests.log"); }

std::vector<FaultServer::Answer> FaultServer::Answers() const {
  std::vector<Answer> answers;
  for (const std::string& line : ReadLines(dir_ / "answers.log")) {
    std::istringstream in(line);
    Answer answer;
    // A line such as "206 2000 500" gives status 206, first byte 2000 and 500 body bytes sent. A
    // line without three readable numbers is skipped.
    if (in >> answer.status >> answer.firstByte >> answer.bodyBytesSent) answers.push_back(answer);
  }
  return answers;
}

}  // namespace testsupport
