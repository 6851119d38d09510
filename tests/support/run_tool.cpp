#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

extern char** environ;

namespace testsupport {
namespace {

// A pipe whose ends are closed with the object.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  bool valid() const { return fds[0] >= 0; }
  void CloseRead() {
    if (fds[0] >= 0) ::close(fds[0]);
    fds[0] = -1;
  }
  void CloseWrite() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
};

// Reads both pipes until the program has closed them (reading one only could leave the program
// blocked writing the other).
void Drain(Pipe& out, std::string& output, Pipe& err, std::string& errors) {
  pollfd polled[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
  std::string* texts[2] = {&output, &errors};
  char buffer[8192];
  while (polled[0].fd >= 0 || polled[1].fd >= 0) {
    if (::poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      const ssize_t got = ::read(polled[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        polled[i].fd = -1;
      }
    }
  }
}

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg;
  return line;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& argv, const std::filesystem::path& folder, OnFailure onFailure) {
  ToolRun run;
  if (argv.empty()) return run;
  Pipe out;
  Pipe err;
  if (!out.valid() || !err.valid()) return run;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  out.CloseWrite();
  err.CloseWrite();
  if (spawned == 0) {
    Drain(out, run.output, err, run.errors);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  if (run.exitCode != 0 && onFailure == OnFailure::kReport) {
    std::cerr << "[" << CommandLine(argv) << "] ";
    if (spawned != 0) {
      std::cerr << "could not start\n";
    } else {
      // Enough of what it said to see why; an archiver writing to standard output may write a lot.
      std::cerr << "ended with " << run.exitCode << "\n"
                << run.output.substr(0, 4000) << run.errors.substr(0, 4000);
    }
  }
  return run;
}

ToolRun RunPython(const std::string& script, const std::filesystem::path& folder) {
  return RunTool({"python3", "-c", script}, folder);
}

}  // namespace testsupport
