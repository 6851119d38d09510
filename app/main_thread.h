#pragma once

#include <functional>
#include <memory>

#include "app/misc_thread.h"
#include "threads/framework_thread.h"

namespace app {

// What the UI thread brings up after the worker runs and tears down before the worker stops:
// the skin, the toolkit and the installer window, or the unattended run that shows its progress
// on the terminal instead. Kept apart so that the threading frame can be exercised without a
// display.
class UiSession {
 public:
  virtual ~UiSession() = default;
  // Opens the skin, starts the toolkit, creates, centres and shows the window.
  virtual void Start() = 0;
  // Closes the skin and shuts the toolkit down (the window is gone or about to go).
  virtual void Stop() = 0;
  // The process's exit code once the loop has ended: 0 for the window, whatever happened.
  virtual int exit_code() const { return 0; }
};

// The UI thread ("MainThread", id 0), run on the process's initial thread. Its loop is the UI
// loop; it owns the worker thread, which it starts first and stops last, waiting without a time
// limit so that an installation under way finishes before the process ends.
class MainThread : public threads::FrameworkThread {
 public:
  explicit MainThread(std::unique_ptr<UiSession> session);
  ~MainThread() override;

  // The session's exit code (0 without a session); read once the loop has ended.
  int exit_code() const { return session_ ? session_->exit_code() : 0; }

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  std::unique_ptr<UiSession> session_;
  std::unique_ptr<MiscThread> misc_;
};

}  // namespace app
