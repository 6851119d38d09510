/*
 * Runs a test body in a forked child, so that dropped privileges or a crash stay out of the test
 * process, and returns its result as the exit status.
 */
#include "tests/platform/child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport_platform {

pid_t StartChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit skips the exit handlers and stdio buffers inherited from the parent.
  if (pid == 0) _exit(body());
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  // An exit status keeps only the low 8 bits, so 256 comes back as 0; death by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunInChild(const std::function<int()>& body) { return WaitChild(StartChild(body)); }

int RunUnprivileged(const std::function<int()>& body) {
  return RunInChild([&] {
    if (geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      // Groups must change before the user, because after setuid the process may no longer change
      // them.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 99;
    }
    return body();
  });
}

}  // namespace testsupport_platform
