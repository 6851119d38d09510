/*
 * Drives the real minisign program to make keys, sign files and check signatures. Each public
 * function builds an argument list and hands it to RunMinisign, which waits for the program and
 * reduces the result to true or false. MakeMinisignKeys comes first, since the other two work from
 * the key files it names.
 */
#include "tests/support/minisign_keys.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <vector>

// POSIX leaves it to the program to declare this; it is passed on so that minisign inherits the
// test's environment.
extern char** environ;

namespace testsupport {
namespace {

// Runs minisign with these arguments, its input from /dev/null and its output to `log`; true
// when it exits with 0.
bool RunMinisign(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
  std::vector<std::string> argv = {"minisign"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  // `args` only points into the strings of `argv`, so it is filled once `argv` has stopped
  // growing.
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // File actions run in the order they were added, so standard output is already the log when
  // standard error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "minisign", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // A minisign ended by a signal counts as a failure too, since WIFEXITED is then false.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::filesystem::path LogOf(const std::filesystem::path& dir) { return dir / "minisign.log"; }

}  // namespace

std::optional<MinisignKeys> MakeMinisignKeys(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  MinisignKeys keys;
  keys.secretKeyFile = dir / "minisign.key";
  keys.publicKeyFile = dir / "minisign.pub";
  if (!RunMinisign({"-G", "-W", "-f", "-p", keys.publicKeyFile.string(), "-s", keys.secretKeyFile.string()},
                   LogOf(dir))) {
    std::cerr << "minisign -G failed; see " << LogOf(dir) << "\n";
    return std::nullopt;
  }
  std::ifstream in(keys.publicKeyFile);
  std::string comment;
  if (!std::getline(in, comment) || !std::getline(in, keys.publicKey)) return std::nullopt;
  // The identifier is the last word of the comment line: "untrusted comment: minisign public key
  // 0A1B" gives "0A1B". Without a space, npos + 1 wraps to 0 and the whole line is taken.
  keys.keyId = comment.substr(comment.find_last_of(' ') + 1);
  return keys;
}

bool SignWithMinisign(const MinisignKeys& keys, const std::filesystem::path& file,
                      const std::filesystem::path& signatureFile, const MinisignOptions& options) {
  std::vector<std::string> arguments = {"-S", "-s", keys.secretKeyFile.string(), "-m", file.string(),
                                        "-x", signatureFile.string()};
  if (options.legacy) arguments.push_back("-l");
  if (!options.trustedComment.empty()) {
    arguments.push_back("-t");
    arguments.push_back(options.trustedComment);
  }
  // The log lies beside the secret key, so every run for one pair appends to the same file.
  return RunMinisign(arguments, LogOf(keys.secretKeyFile.parent_path()));
}

bool MinisignAccepts(const MinisignKeys& keys, const std::filesystem::path& file,
                     const std::filesystem::path& signatureFile) {
  return RunMinisign({"-V", "-q", "-p", keys.publicKeyFile.string(), "-m", file.string(), "-x", signatureFile.string()},
                     LogOf(keys.secretKeyFile.parent_path()));
}

}  // namespace testsupport
