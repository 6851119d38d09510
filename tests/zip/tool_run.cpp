/*
 * Runs an outside program for a test: the child changes folder and executes it, while the parent
 * reads a pipe to its end and then waits. The pipe carries standard output when the caller asks
 * for it, otherwise standard error, which is passed on to the test's own. Reading before waiting
 * keeps a child with much output from blocking on a full pipe.
 */
#include "tests/zip/tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace testzip {

int RunTool(const std::vector<std::string>& argv, const std::filesystem::path& folder, std::string* output) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::dup2(pipeFds[1], output ? 1 : 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // Exit status 127 covers both a failed folder change and a failed exec.
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string collected;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) collected.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output) {
    *output = collected;
  } else if (!collected.empty()) {
    std::fprintf(stderr, "%s", collected.c_str());
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPython(const std::string& script, const std::filesystem::path& folder) {
  return RunTool({"python3", "-c", script}, folder);
}

}  // namespace testzip
