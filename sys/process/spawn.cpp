#include "sys/process/spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/unique_fd.h"

namespace sys {
namespace {

// Everything the children need, prepared before fork: after fork only async-signal-safe calls
// are allowed, since other threads of the installer may hold the allocator's locks.
struct PreparedExec {
  std::vector<std::string> argStorage;
  std::vector<char*> argv;
  std::vector<std::string> envStorage;
  std::vector<char*> envp;
  const char* program = nullptr;
  const char* folder = nullptr;
  const UserIdentity* user = nullptr;
  int maxFd = 1024;
};

bool StartsWithKey(std::string_view entry, std::string_view key) {
  return entry.size() > key.size() && entry.substr(0, key.size()) == key && entry[key.size()] == '=';
}

void Prepare(const SpawnRequest& request, PreparedExec& out) {
  out.argStorage = request.argv.empty() ? std::vector<std::string>{request.program} : request.argv;
  for (std::string& arg : out.argStorage) out.argv.push_back(arg.data());
  out.argv.push_back(nullptr);

  // The program gets the environment it is given; one started for another account sees that
  // account's home and names instead of root's.
  for (const std::string& entry : request.environment.entries()) {
    std::string_view text(entry);
    if (request.user && (StartsWithKey(text, "HOME") || StartsWithKey(text, "USER") || StartsWithKey(text, "LOGNAME"))) {
      continue;
    }
    out.envStorage.emplace_back(text);
  }
  if (request.user) {
    out.envStorage.push_back("HOME=" + request.user->home);
    out.envStorage.push_back("USER=" + request.user->name);
    out.envStorage.push_back("LOGNAME=" + request.user->name);
  }
  for (std::string& entry : out.envStorage) out.envp.push_back(entry.data());
  out.envp.push_back(nullptr);

  out.program = request.program.c_str();
  out.folder = request.workingFolder.empty() ? nullptr : request.workingFolder.c_str();
  out.user = request.user ? &*request.user : nullptr;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < INT_MAX) {
    out.maxFd = static_cast<int>(limit.rlim_cur);
  }
}

[[noreturn]] void FailChild(int reportFd) {
  const int error = errno;
  [[maybe_unused]] ssize_t written = write(reportFd, &error, sizeof error);
  _exit(127);
}

// Runs in the grandchild: only async-signal-safe calls from here on.
[[noreturn]] void ExecPrepared(const PreparedExec& exec, int reportFd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &byDefault, nullptr);

  if (exec.user != nullptr) {
    if (setgroups(exec.user->groups.size(), exec.user->groups.data()) != 0) FailChild(reportFd);
    if (setgid(exec.user->gid) != 0) FailChild(reportFd);
    if (setuid(exec.user->uid) != 0) FailChild(reportFd);
    // Make sure the switch cannot be undone by the program.
    if (exec.user->uid != 0 && setuid(0) == 0) {
      errno = EPERM;
      FailChild(reportFd);
    }
  }
  if (exec.folder != nullptr && chdir(exec.folder) != 0) FailChild(reportFd);

  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull >= 0) dup2(devNull, STDIN_FILENO);  // dup2 leaves the copy open across exec

  // Nothing else the installer holds (the registry file, the lock, sockets) reaches the program.
  // The report pipe is closed by the exec itself once the image has started.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < exec.maxFd; ++fd) {
      if (fd != reportFd) close(fd);
    }
  }
  execve(exec.program, exec.argv.data(), exec.envp.data());
  FailChild(reportFd);
}

}  // namespace

bool SpawnDetached(const SpawnRequest& request) {
  if (request.program.empty()) return false;
  PreparedExec exec;
  Prepare(request, exec);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  platform::UniqueFd readEnd(fds[0]);
  platform::UniqueFd writeEnd(fds[1]);

  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(readEnd.get());
    // A session of its own: the program is not tied to the installer's terminal or process group.
    if (setsid() < 0) FailChild(writeEnd.get());
    const pid_t grandchild = fork();
    if (grandchild < 0) FailChild(writeEnd.get());
    if (grandchild > 0) _exit(0);
    ExecPrepared(exec, writeEnd.get());
  }
  writeEnd.reset();

  // The intermediate child exits at once; reaping it here is what keeps it from becoming a zombie.
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  // End of file without data: the exec succeeded and closed the pipe. An errno value: it failed.
  int childError = 0;
  ssize_t got = 0;
  do {
    got = read(readEnd.get(), &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  return got == 0;
}

}  // namespace sys
