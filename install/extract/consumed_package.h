#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/unique_fd.h"

namespace install {

// Frees a downloaded package's bytes as the extraction takes the entries they hold, on a thread
// of its own, so that deleting the package once it is extracted costs little: the package was
// just written, so its bytes are pages of the file cache yet to be written to disk, and freeing
// the pages of a 100 MB package took longer than the extraction's whole commit. Ranges released
// one after another are freed together, as one hole in the file (its size stays): freeing a
// package in 2,000 pieces took twice as long as in a few.
//
// Only for a package that is deleted once it is extracted, and only for ranges that no other part
// of the extraction reads again: the caller makes sure of both.
class ConsumedPackage {
 public:
  // Opens the package for writing; one that cannot be opened frees nothing.
  explicit ConsumedPackage(const std::filesystem::path& packageFile);
  // Waits for what was released to be freed.
  ~ConsumedPackage();
  ConsumedPackage(const ConsumedPackage&) = delete;
  ConsumedPackage& operator=(const ConsumedPackage&) = delete;

  // The `length` bytes at `offset` are no longer needed (nor read by anyone from now on).
  void Release(std::uint64_t offset, std::uint64_t length);
  // Waits until every range released so far is freed.
  void Finish();

 private:
  void Run();

  platform::UniqueFd file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Released and not yet freed: where each run of adjacent ranges begins, and where it ends.
  // Guarded by mutex_.
  std::map<std::uint64_t, std::uint64_t> runs_;
  bool busy_ = false;       // a run is being freed; guarded by mutex_
  bool finishing_ = false;  // no more ranges come; guarded by mutex_
  bool finished_ = false;   // guarded by mutex_
  std::thread thread_;
};

}  // namespace install
