#pragma once

#include "threads/framework_thread.h"

namespace app {

// The worker ("Global Misc Thread", id 1): a plain task loop that runs the install job.
class MiscThread : public threads::FrameworkThread {
 public:
  MiscThread();
  ~MiscThread() override;

 protected:
  void Init() override;
  void Cleanup() override;
};

}  // namespace app
