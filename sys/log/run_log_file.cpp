#include "sys/log/run_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "platform/known_folders.h"
#include "platform/private_folder.h"
#include "platform/write_all.h"

namespace sys {
namespace {

constexpr std::string_view kPrefix = "setup-";
constexpr std::string_view kSuffix = ".log";

bool IsRunLogName(const std::string& name) {
  return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

// Deletes all but the newest `keep` run logs; the names sort by their start time.
void DeleteOlderLogs(const std::filesystem::path& folder, std::size_t keep) {
  std::error_code error;
  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error) && IsRunLogName(entry.path().filename().string())) logs.push_back(entry.path());
  }
  if (logs.size() <= keep) return;
  std::sort(logs.begin(), logs.end());
  for (std::size_t i = 0; i + keep < logs.size(); ++i) std::filesystem::remove(logs[i], error);
}

}  // namespace

std::filesystem::path RunLogFile::DefaultFolder() { return platform::CacheFolder() / "VantoriaSetup"; }

std::shared_ptr<RunLogFile> RunLogFile::Create(const std::filesystem::path& folder, int keep,
                                               std::chrono::system_clock::time_point now) {
  if (folder.empty() || !platform::EnsurePrivateFolder(folder)) return nullptr;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::filesystem::path path =
      folder / (std::string(kPrefix) + stamp + "-" + std::to_string(::getpid()) + std::string(kSuffix));
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return nullptr;
  // This run's file counts among the kept ones.
  DeleteOlderLogs(folder, static_cast<std::size_t>(std::max(keep, 1)));
  return std::shared_ptr<RunLogFile>(new RunLogFile(path, std::move(fd)));
}

void RunLogFile::WriteLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::lock_guard lock(mutex_);
  (void)platform::WriteAll(fd_.get(), text.data(), text.size());
}

}  // namespace sys
