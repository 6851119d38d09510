#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "product/install_context.h"
#include "product/installer_profile.h"
#include "install/job/job_notifications.h"
#include "threads/weak_ptr.h"
#include "toolkit/window/window.h"
#include "ui/install_location.h"
#include "ui/ui_texts.h"
#include "ui/window_services.h"

namespace toolkit {
class Box;
class Label;
class Progress;
}  // namespace toolkit

namespace ui {

class MessageWnd;

// The installer's main window: five pages in "maintab" (welcome, custom folder, progress,
// finish, licence), the install location, the start of the install job and its progress, and
// what closing means before and after the installation has ended.
//
// A job ends installed (the finish page) or failed: then the progress page says why and offers
// "重试" and "返回", the error notice opens over it, and closing no longer asks. A retry runs the
// whole job again, from the download, and reports "install" again before it.
//
// UI thread only (Debug builds check it), and it never waits there for the network or the disk:
// statistics events are queued (WindowServices::report), the install folder is checked off the UI
// thread, and the job itself makes the folder. Everything that comes back to it later (the job's
// notifications through install::WindowNotifier, the folder check's answer, delayed steps) is
// bound to its weak pointer and runs on the UI thread: once the window object is gone it is
// dropped, while the shared context lives on with the job.
class ExePageWnd : public toolkit::Window, public install::JobNotifications {
 public:
  ExePageWnd(toolkit::Toolkit& toolkit, const product::InstallerProfile& profile, WindowServices services);
  ~ExePageWnd() override;

  // The window's name in the toolkit's language: "Vantoria -安装程序", "Vantoria Setup".
  static std::string Title(const toolkit::Toolkit& toolkit, const product::InstallerProfile& profile);

  std::string GetWindowClassName() const override { return "installPage"; }
  std::string GetSkinFolder() const override { return profile_.appId; }
  std::string GetSkinFile() const override { return "controls.xml"; }

  // Shows the child of "maintab" at `index` and hides the others.
  void ShowPage(size_t index);
  // The index of the page shown, or nothing when none is.
  std::optional<size_t> ShownPage() const;

  // install::JobNotifications (UI thread).
  void SetProgress(int percent) override;
  void OnDownloadProgress(std::int64_t total, std::int64_t done) override;
  void ShowFinishPage() override;
  void OnInstallFailed(const install::JobFailure& failure) override;

  // Called by the exit confirmation's "确定": asks a job under way to stop (its waits and its
  // transfer end at once), reports "iclose", then ends the installer 300 ms later.
  void ExitConfirmed();
  // Called by the error notice: hands the context's service address to the desktop.
  void OpenServiceLink();
  // Called by the error notice's "重试" and the progress page's: runs the whole job again.
  void RetryInstallation();
  // Whether the job has ended (installed or failed): closing then needs no confirmation.
  bool JobEnded() const;
  // The exit confirmation over this window (also what a close request opens before the end).
  void ShowExitConfirmation();
  // The popup shown over this window while it is open, else nullptr.
  MessageWnd* open_popup() const;

  // Install location (the custom page).
  void RefreshInstallLocation();
  void BrowseInstallFolder();

  // Whether the install folder shown has been checked and can be used.
  bool InstallFolderUsable() const { return folderChecked_ && folderState_.usable(); }

  const product::InstallContextPtr& context() const { return context_; }
  // What the error notice says about the last failure (cause, code, what to do, the log).
  const std::string& failure_notice() const { return failureNotice_; }
  const std::string& licence_text() const { return licenceText_; }
  const product::InstallerProfile& profile() const { return profile_; }
  // The installer's own texts in the toolkit's language.
  const UiTexts& texts() const { return texts_; }

  threads::WeakPtr<ExePageWnd> GetWeakPtr() { return weakFactory_.GetWeakPtr(); }

 protected:
  void InitWindow() override;
  bool HandleMessage(const toolkit::WindowMessage& message) override;

 private:
  bool OnControlClick(toolkit::Control& sender);
  void ShowLicence();
  void StartInstallation();
  void OpenProduct();
  void CloseAfterFinish();
  void ShowProgress(double value, const std::string& text);
  void ShowFailureControls(bool shown);
  void PrefetchHiddenPages();
  void CheckInstallFolder();
  void OnFolderInspected(std::uint64_t check, const FolderState& state);
  void ShowFolderState();

  enum class JobState { kNotStarted, kRunning, kFailed, kFinished };

  product::InstallerProfile profile_;
  WindowServices services_;
  UiTexts texts_;
  product::InstallContextPtr context_;
  std::string licenceText_;
  std::string failureNotice_;
  toolkit::Box* maintab_ = nullptr;
  toolkit::Progress* progress_ = nullptr;
  toolkit::Label* progressMsg_ = nullptr;
  JobState jobState_ = JobState::kNotStarted;
  bool folderChecked_ = false;
  FolderState folderState_;
  std::uint64_t folderCheck_ = 0;  // only the latest check's answer counts
  bool startWhenChecked_ = false;  // "立即安装" pressed while the folder was being checked
  threads::WeakPtr<MessageWnd> popup_;  // owned by the toolkit, which destroys it after it closed
  // The route of the job under way: a new attempt, or the end of one, invalidates it, so that
  // nothing of an earlier attempt arrives.
  threads::WeakPtrFactory<ExePageWnd> jobWeakFactory_{this};
  threads::WeakPtrFactory<ExePageWnd> weakFactory_{this};  // last: see threads/weak_ptr.h
};

}  // namespace ui
