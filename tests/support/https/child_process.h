#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A program started by a test and always ended with it: the destructor kills and reaps it, and
// the kernel kills it should the test process die first (a crash, an abort under a sanitizer),
// so no server outlives its test.
class ChildProcess {
 public:
  // Starts argv[0] (a path) with stdout and stderr appended to `outputFile`.
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // True while the program has not exited (reaps it when it has).
  bool Running();
  // Ends the program: SIGTERM, then SIGKILL after a short grace period.
  void Stop();

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace testsupport
