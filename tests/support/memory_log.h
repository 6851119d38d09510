#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "sys/log/run_log.h"

namespace testsupport {

// The run log's lines kept in memory, for a test to read (set it with sys::ScopedRunLog).
class MemoryLog : public sys::LogSink {
 public:
  void WriteLine(std::string_view line) override {
    std::lock_guard lock(mutex_);
    text_ += std::string(line) + "\n";
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace testsupport
