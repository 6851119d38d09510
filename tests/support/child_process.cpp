#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace testsupport {
namespace {

// In the child just after fork: dies with the test process (the parent may be gone already).
void DieWithParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& outputFile) {
  if (argv.empty()) return;
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string output = outputFile.string();
  const pid_t parent = ::getpid();
  // Closed by a successful exec: until then the forked copy holds every descriptor of the test
  // (a lock, say), so the constructor waits for it.
  int execPipe[2];
  if (::pipe2(execPipe, O_CLOEXEC) != 0) return;

  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(execPipe[0]);
    DieWithParent(parent);
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      if (fd > STDERR_FILENO) ::close(fd);
    }
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
    ::execvp(args[0], args.data());
    const int error = errno;
    if (::write(execPipe[1], &error, sizeof error) < 0) ::_exit(127);
    ::_exit(127);
  }
  ::close(execPipe[1]);
  int error = 0;
  ssize_t got;
  while ((got = ::read(execPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(execPipe[0]);
  if (pid_ > 0 && got > 0) Wait();  // the program could not start: the child has ended
}

ChildProcess::ChildProcess(const std::function<int()>& body) {
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    DieWithParent(parent);
    ::_exit(body());
  }
}

ChildProcess::~ChildProcess() { Stop(); }

void ChildProcess::Reaped(int status) {
  ended_ = true;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) Reaped(status);
  return !ended_;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  if (!ended_) {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    Reaped(status);
  }
  return exitCode_;
}

void ChildProcess::Stop() {
  if (pid_ <= 0 || ended_) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Running()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  Wait();
}

int RunInChild(const std::function<int()>& body) { return ChildProcess(body).Wait(); }

int RunUnprivileged(const std::function<int()>& body) {
  return RunInChild([&] {
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 99;
    }
    return body();
  });
}

}  // namespace testsupport
