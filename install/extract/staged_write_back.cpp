#include "install/extract/staged_write_back.h"

#include <fcntl.h>

#include <system_error>
#include <utility>

namespace install {
namespace {

// A batch: this many bytes, or this many files (each holds a descriptor while it waits).
constexpr std::uint64_t kBatchBytes = std::uint64_t{4} << 20;
constexpr std::size_t kBatchFiles = 64;

}  // namespace

StagedWriteBack::StagedWriteBack() {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Without it the flush writes everything, as it would anyway.
  }
}

StagedWriteBack::~StagedWriteBack() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  added_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StagedWriteBack::Add(platform::UniqueFd file, std::uint64_t bytes) {
  if (!IsRunning() || !file.valid()) return;
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(file));
    bytes_ += bytes;
    full = bytes_ >= kBatchBytes || files_.size() >= kBatchFiles;
  }
  if (full) added_.notify_one();
}

void StagedWriteBack::Run() {
  std::vector<platform::UniqueFd> batch;
  for (;;) {
    batch.clear();  // closes the last batch's descriptors
    {
      std::unique_lock lock(mutex_);
      added_.wait(lock, [&] { return stopped_ || bytes_ >= kBatchBytes || files_.size() >= kBatchFiles; });
      if (stopped_) return;
      batch.swap(files_);
      bytes_ = 0;
    }
    for (const platform::UniqueFd& file : batch) ::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
}

}  // namespace install
