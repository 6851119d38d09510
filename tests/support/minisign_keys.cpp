/*
 * Makes minisign key pairs and signs and verifies files with them by running external programs,
 * whose exit code alone decides success. MakeMinisignKeys() comes first, as the other two calls
 * need its key files. The output of every run is appended to one minisign.log beside the secret
 * key, which is where to look when a call returns false.
 */
#include "tests/support/minisign_keys.h"

#include <fstream>
#include <iostream>
#include <vector>

#include "tests/support/run_tool.h"

#ifndef VANTORIA_SOURCE_DIR
#error "VANTORIA_SOURCE_DIR must name the source tree"
#endif

namespace testsupport {
namespace {

std::filesystem::path LogOf(const std::filesystem::path& dir) { return dir / "minisign.log"; }

// Runs the program with these arguments and appends what it said to `log`; true when it exits
// with 0.
bool RunLogged(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  const ToolRun run = RunTool(argv, {}, OnFailure::kQuiet);
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the result is returned.
  std::ofstream(log, std::ios::app) << run.output << run.errors;
  return run.exitCode == 0;
}

bool RunMinisign(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
  std::vector<std::string> argv = {"minisign"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunLogged(argv, log);
}

}  // namespace

std::optional<MinisignKeys> MakeMinisignKeys(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  MinisignKeys keys;
  keys.secretKeyFile = dir / "minisign.key";
  keys.publicKeyFile = dir / "minisign.pub";
  // The key maker of the local site, so that the tests' pairs are made as the build's is.
  if (!RunLogged({std::string(VANTORIA_SOURCE_DIR) + "/scripts/make-signing-key.sh", keys.secretKeyFile.string()},
                 LogOf(dir))) {
    std::cerr << "make-signing-key.sh failed; see " << LogOf(dir) << "\n";
    return std::nullopt;
  }
  // The script was told only the secret key's path, so the public key must appear beside it as
  // minisign.pub: a comment line, then the key. A missing or shorter file gives nullopt.
  std::ifstream in(keys.publicKeyFile);
  std::string comment;
  if (!std::getline(in, comment) || !std::getline(in, keys.publicKey)) return std::nullopt;
  // The key id is the last word of the comment: "... public key 12AB" gives "12AB". Without a
  // space find_last_of returns npos, npos + 1 wraps to 0 and the whole line is taken.
  keys.keyId = comment.substr(comment.find_last_of(' ') + 1);
  return keys;
}

bool SignWithMinisign(const MinisignKeys& keys, const std::filesystem::path& file,
                      const std::filesystem::path& signatureFile, const MinisignOptions& options) {
  std::vector<std::string> arguments = {"-S", "-s", keys.secretKeyFile.string(), "-m", file.string(),
                                        "-x", signatureFile.string()};
  if (options.legacy) arguments.push_back("-l");
  // Without -t minisign writes a trusted comment of its own.
  if (!options.trustedComment.empty()) {
    arguments.push_back("-t");
    arguments.push_back(options.trustedComment);
  }
  return RunMinisign(arguments, LogOf(keys.secretKeyFile.parent_path()));
}

// False means any non-zero exit, so a missing file looks the same as a refused signature; the log
// tells them apart.
bool MinisignAccepts(const MinisignKeys& keys, const std::filesystem::path& file,
                     const std::filesystem::path& signatureFile) {
  return RunMinisign({"-V", "-q", "-p", keys.publicKeyFile.string(), "-m", file.string(), "-x", signatureFile.string()},
                     LogOf(keys.secretKeyFile.parent_path()));
}

}  // namespace testsupport
