// A stand-in for a started program: writes what it was started with to the file named by
// $PROBE_OUT (written to a side file and renamed, so a reader never sees half of it).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  const char* out = std::getenv("PROBE_OUT");
  if (out == nullptr) return 2;
  std::string text;
  for (int i = 0; i < argc; ++i) text += "arg=" + std::string(argv[i]) + "\n";
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) text += "cwd=" + std::string(cwd) + "\n";
  text += "pid=" + std::to_string(getpid()) + "\n";
  text += "sid=" + std::to_string(getsid(0)) + "\n";
  text += "uid=" + std::to_string(getuid()) + "\n";
  if (DIR* fds = opendir("/proc/self/fd")) {
    const int own = dirfd(fds);
    while (dirent* entry = readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      if (entry->d_name[0] == '.' || fd <= 2 || fd == own) continue;
      text += "fd=" + std::to_string(fd) + "\n";
    }
    closedir(fds);
  }
  for (char** entry = environ; *entry != nullptr; ++entry) text += "env=" + std::string(*entry) + "\n";
  const std::string partial = std::string(out) + ".partial";
  FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return 3;
  std::fputs(text.c_str(), file);
  std::fclose(file);
  return std::rename(partial.c_str(), out) == 0 ? 0 : 4;
}
