#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "product/install_context.h"
#include "product/install_scope.h"
#include "product/installer_profile.h"
#include "install/job/job_notifications.h"
#include "sys/process/environment.h"
#include "threads/task.h"
#include "ui/install_location.h"

namespace toolkit {
class Window;
}

namespace ui {

// Everything the installer window reaches outside itself: the statistics endpoint, the worker
// thread, the desktop, the UI loop. The defaults do the real thing; tests replace single members
// so that no request leaves the machine and no program starts.
struct WindowServices {
  // The identity values of this run (machine identifier, file-name fields, versions...). Reads the
  // registry file and the installer's own file, and on a first run writes and flushes the
  // machine identifier: see WithIdentityAhead.
  std::function<product::Identity()> computeIdentity;
  // The start-up report: "inst" queued 1000 ms later (a delayed task of the UI thread), holding
  // the context. Returns at once.
  std::function<void(product::InstallContextPtr context)> reportStartupLater;
  // Queues one statistics event and returns at once; events go out in the order queued. `then`
  // (may be empty) runs once the event has been sent, on another thread.
  std::function<void(product::InstallContextPtr context, std::string_view node, std::string_view fathernode,
                     std::function<void()> then)>
      report;
  // The folder under which the product folder goes by default; empty when none can be found.
  std::function<std::string()> defaultInstallBase;
  // Whether the install folder can be used, and the free space of its volume. Blocks on the file
  // system: the window calls it only through runOffUi.
  std::function<FolderState(const std::filesystem::path& folder)> inspectFolder;
  // Runs a task on a thread other than the UI thread (the worker while no job runs).
  std::function<void(threads::Task task)> runOffUi;
  // GTK's folder chooser: the chosen folder, or nothing when cancelled.
  std::function<std::optional<std::string>(toolkit::Window* owner, const std::string& title)> chooseFolder;
  // The licence agreement's bytes (UTF-8 expected).
  std::function<std::string()> licenceBytes;
  // The window icon (PNG bytes).
  std::function<std::string()> windowIcon;
  // Posts the install job to the worker thread; the job reports back through `notifier`. Called
  // on the UI thread (once "install" has been sent), and only while the window exists.
  std::function<void(product::InstallContextPtr context, install::WindowNotifier notifier)> postInstallJob;
  // Starts the installed product as the desktop user.
  std::function<bool(const std::string& program, const std::string& workingFolder)> launchAsDesktopUser;
  // Hands an address to the desktop's "open".
  std::function<void(const std::string& link)> openLink;
  // Posts a task to the UI thread; thread-safe. A zero delay queues it behind what is queued.
  std::function<void(threads::Task task, std::chrono::milliseconds delay)> postToUi;
  // Ends the UI loop.
  std::function<void()> quit;
  // Where this run's log is (named in the error notice); empty when none is kept.
  std::function<std::filesystem::path()> logLocation;
};

// The real services for `profile` (copied). Programs they start (the product, post-install
// programs, the desktop's "open") get `programEnvironment`: the environment the installer was
// given at its start, before the toolkit set anything for itself. The statistics events go through
// one ReportQueue shared by the copies; when the last copy goes, what is queued gets at most about
// 2 s to leave. `scope` (per user unless told) decides the default folder, where the machine
// identifier is kept and where the install job writes.
WindowServices DefaultWindowServices(const product::InstallerProfile& profile, sys::Environment programEnvironment,
                                     product::InstallScope scope = {});

// `services` whose identity is computed from now on through runOffUi, while the toolkit loads:
// computeIdentity then hands that result over, waiting while it is being computed, and computes
// it on the calling thread itself when runOffUi has not begun it (a worker that is busy or gone
// never holds the window up longer than computing it there would). Services without
// computeIdentity or runOffUi are returned as they are. The identity reads the environment: call
// once it is final (after toolkit::InitGtk).
WindowServices WithIdentityAhead(WindowServices services);

}  // namespace ui
