#include "sys/log/run_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/known_folders.h"
#include "platform/private_folder.h"
#include "platform/write_all.h"

namespace sys {
namespace {

// "setup.log" for this run, "setup.<n>.log" for the n-th run before it.
std::filesystem::path RunLogName(const std::filesystem::path& folder, int age) {
  return folder / (age == 0 ? std::string("setup.log") : "setup." + std::to_string(age) + ".log");
}

}  // namespace

std::filesystem::path RunLogFile::DefaultFolder() { return platform::CacheFolder() / "VantoriaSetup"; }

std::shared_ptr<RunLogFile> RunLogFile::Create(const std::filesystem::path& folder, int keep) {
  if (folder.empty() || !platform::EnsurePrivateFolder(folder)) return nullptr;
  // The earlier runs move one place along; the oldest kept one is replaced.
  for (int age = std::max(keep, 1) - 1; age > 0; --age) {
    ::rename(RunLogName(folder, age - 1).c_str(), RunLogName(folder, age).c_str());
  }
  const std::filesystem::path path = RunLogName(folder, 0);
  if (keep <= 1) ::unlink(path.c_str());
  platform::UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return nullptr;
  return std::shared_ptr<RunLogFile>(new RunLogFile(path, std::move(fd)));
}

void RunLogFile::WriteLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::lock_guard lock(mutex_);
  (void)platform::WriteAll(fd_.get(), text.data(), text.size());
}

}  // namespace sys
