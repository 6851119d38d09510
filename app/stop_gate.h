#pragma once

#include <mutex>

namespace app {

// Decides what a stop request (Ctrl-C) does to an unattended run. Until the job begins to put
// files in place, stopping leaves nothing behind that the next run does not take over (the folder
// made, the package partly downloaded), so the run may end at once. From then on the files, the
// uninstall entry, the record and the links belong together: the run ends once the job has.
// Thread-safe: the job asks on its thread, the stop request comes on another.
class StopGate {
 public:
  // The stop request: true when the run may end now, and then placing never begins.
  bool StopNow() {
    std::lock_guard lock(mutex_);
    if (placing_) return false;
    stopped_ = true;
    return true;
  }
  // The job is about to put files in place: false when a stop came first.
  bool BeginPlacing() {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    placing_ = true;
    return true;
  }

 private:
  std::mutex mutex_;
  bool placing_ = false;
  bool stopped_ = false;
};

}  // namespace app
