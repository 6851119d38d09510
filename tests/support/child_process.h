#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A process started by a test and always ended with it: the destructor stops and reaps it, and
// the kernel kills it should the test process die first (a crash, an abort under a sanitizer),
// so no server or helper outlives its test.
class ChildProcess {
 public:
  // Starts the program argv[0] (looked up on PATH unless it names a path) with standard input
  // from /dev/null and standard output and error appended to `outputFile`; returns once it runs
  // (or could not be started: then Running() is false at once).
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);
  // Runs `body` in a forked copy of this process; what it returns is the child's exit code.
  explicit ChildProcess(const std::function<int()>& body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // True while the process has not ended (reaps it when it has).
  bool Running();
  // Waits for the end and returns the exit code; -1 when it did not start or did not exit
  // normally (a signal).
  int Wait();
  // Ends the process: SIGTERM, then SIGKILL after a short grace period.
  void Stop();

 private:
  void Reaped(int status);

  pid_t pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
};

// Runs `body` in a forked child and returns its exit code (-1 when it did not exit normally).
int RunInChild(const std::function<int()>& body);

// Runs `body` in a child process with the ids of the unprivileged user "nobody" when this process
// runs as root, else as the current user: permission tests must not be bypassed by root.
int RunUnprivileged(const std::function<int()>& body);

}  // namespace testsupport
