#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/unique_fd.h"
#include "sys/log/run_log.h"

namespace sys {

// The run log as a file: "setup.log" in `folder` (made private, 0700, when missing; the file is
// 0600) holds this run; the runs before it are "setup.1.log" (the last), "setup.2.log"... up to
// `keep` runs in all, moved along when a run starts (the oldest goes). One short name a support
// person can ask for. Every line is written as it comes (O_APPEND, no buffer of its own), so a
// run that crashes or is killed leaves every line before it.
class RunLogFile : public LogSink {
 public:
  static constexpr int kKeptRuns = 5;

  // The installer's own folder in the user's cache folder: ${XDG_CACHE_HOME:-~/.cache}/VantoriaSetup.
  static std::filesystem::path DefaultFolder();

  // Null when the folder or the file cannot be made (the run then keeps no log).
  static std::shared_ptr<RunLogFile> Create(const std::filesystem::path& folder, int keep = kKeptRuns);

  void WriteLine(std::string_view line) override;
  std::filesystem::path location() const override { return path_; }

 private:
  RunLogFile(std::filesystem::path path, platform::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  const std::filesystem::path path_;
  std::mutex mutex_;
  platform::UniqueFd fd_;
};

}  // namespace sys
