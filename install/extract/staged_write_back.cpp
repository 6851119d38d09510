#include "install/extract/staged_write_back.h"

#include <fcntl.h>

#include <system_error>
#include <utility>

namespace install {

StagedWriteBack::StagedWriteBack(int folder) : folder_(::fcntl(folder, F_DUPFD_CLOEXEC, 0)) {
  if (!folder_.valid()) return;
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

void StagedWriteBack::Add(std::string name) {
  if (!IsRunning()) return;
  {
    std::lock_guard lock(mutex_);
    names_.push_back(std::move(name));
  }
  added_.notify_one();
}

void StagedWriteBack::Run() {
  for (;;) {
    std::string name;
    {
      std::unique_lock lock(mutex_);
      added_.wait(lock, [&] { return stopped_ || !names_.empty(); });
      if (stopped_) return;
      name = std::move(names_.front());
      names_.pop_front();
    }
    // Opened again by name, only to start its writing: the writer closed its own descriptor and
    // learned of any error there.
    platform::UniqueFd file(::openat(folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.valid()) ::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
}

}  // namespace install
