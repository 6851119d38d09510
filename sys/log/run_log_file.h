#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/unique_fd.h"
#include "sys/log/run_log.h"

namespace sys {

// The run log as a file: one file a run, "setup-YYYYMMDD-HHMMSS-<pid>.log" in `folder` (made
// private, 0700, when missing; the file is 0600), of which the newest `keep` are kept, older
// ones deleted when a new one starts. Every line is written as it comes (O_APPEND, no buffer of
// its own), so a run that crashes or is killed leaves every line before it.
class RunLogFile : public LogSink {
 public:
  static constexpr int kKeptRuns = 5;

  // The installer's own folder in the user's cache folder: ${XDG_CACHE_HOME:-~/.cache}/VantoriaSetup.
  static std::filesystem::path DefaultFolder();

  // Null when the folder or the file cannot be made (the run then keeps no log).
  static std::shared_ptr<RunLogFile> Create(const std::filesystem::path& folder, int keep = kKeptRuns,
                                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

  void WriteLine(std::string_view line) override;
  std::filesystem::path location() const override { return path_; }

 private:
  RunLogFile(std::filesystem::path path, platform::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  const std::filesystem::path path_;
  std::mutex mutex_;
  platform::UniqueFd fd_;
};

}  // namespace sys
