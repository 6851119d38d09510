#include "install/extract/consumed_package.h"

#include <fcntl.h>

#include <algorithm>
#include <iterator>
#include <system_error>

namespace install {
namespace {

// A run of released bytes is freed once it is this long (or the extraction is done).
constexpr std::uint64_t kRun = std::uint64_t{4} << 20;

}  // namespace

ConsumedPackage::ConsumedPackage(const std::filesystem::path& packageFile)
    : file_(::open(packageFile.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)) {
  if (!file_.valid()) return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    file_.reset();  // nothing is freed early: the deletion frees it all
  }
}

ConsumedPackage::~ConsumedPackage() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    finished_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConsumedPackage::Release(std::uint64_t offset, std::uint64_t length) {
  if (!thread_.joinable() || length == 0) return;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    std::uint64_t start = offset;
    std::uint64_t end = offset + length;
    // Joined with the runs it touches on either side.
    auto next = runs_.lower_bound(start);
    if (next != runs_.begin()) {
      auto before = std::prev(next);
      if (before->second >= start) {
        start = before->first;
        end = std::max(end, before->second);
        next = runs_.erase(before);
      }
    }
    while (next != runs_.end() && next->first <= end) {
      end = std::max(end, next->second);
      next = runs_.erase(next);
    }
    runs_.emplace(start, end);
    wake = end - start >= kRun;
  }
  if (wake) changed_.notify_all();
}

void ConsumedPackage::Finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !thread_.joinable() || (runs_.empty() && !busy_); });
}

void ConsumedPackage::Run() {
  for (;;) {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      changed_.notify_all();
      // A run long enough, or any run once no more ranges will join it.
      const auto ready = [&] {
        for (auto it = runs_.begin(); it != runs_.end(); ++it) {
          if (finishing_ || it->second - it->first >= kRun) return it;
        }
        return runs_.end();
      };
      auto run = runs_.end();
      changed_.wait(lock, [&] { return (run = ready()) != runs_.end() || (finished_ && runs_.empty()); });
      if (run == runs_.end()) return;
      start = run->first;
      end = run->second;
      runs_.erase(run);
      busy_ = true;
    }
    // Best effort: a file system without holes keeps the bytes until the package is deleted.
    ::fallocate(file_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                static_cast<off_t>(end - start));
  }
}

}  // namespace install
