#include "ui/exe_page_wnd.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "sys/text.h"
#include "threads/thread_checker.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/skin/skin_path.h"
#include "toolkit/toolkit.h"
#include "ui/install_location.h"
#include "ui/message_wnd.h"
#include "ui/failure_texts.h"
#include "ui/progress_text.h"

namespace ui {

namespace {

constexpr auto kCloseDelay = std::chrono::milliseconds(300);
// The longest the job waits for the "install" event's request to go out (a statistics endpoint
// whose connection hangs holds nothing up longer).
constexpr auto kReportHeadStart = std::chrono::milliseconds(2000);
// The skin's link colour, which reads on the artwork and on white.
constexpr const char* kFocusRingColour = "textBlack2";
// Long enough for the first frame to be out: the decoding thread then no longer competes with it
// (a new prefetch drops what the previous one has not decoded yet).
constexpr auto kPrefetchDelay = std::chrono::milliseconds(300);

threads::WeakPtr<MessageWnd> WeakPopup(MessageWnd* popup) {
  return popup != nullptr ? popup->GetWeakPtr() : nullptr;
}

}  // namespace

ExePageWnd::ExePageWnd(toolkit::Toolkit& toolkit, const product::InstallerProfile& profile, WindowServices services)
    : Window(toolkit),
      profile_(profile),
      services_(std::move(services)),
      texts_(toolkit.strings()),
      context_(std::make_shared<product::InstallContext>()) {}

std::string ExePageWnd::Title(const toolkit::Toolkit& toolkit, const product::InstallerProfile& profile) {
  return UiTexts(toolkit.strings()).Format("window_title", {{"name", profile.displayName}});
}

ExePageWnd::~ExePageWnd() = default;

void ExePageWnd::InitWindow() {
  // The identity first: the start-up report and everything after it read it. The context is
  // complete before the report hands it to another thread.
  if (services_.computeIdentity) context_->SetIdentity(services_.computeIdentity());
  context_->SetServiceLink(profile_.serviceLink);
  if (services_.reportStartupLater) services_.reportStartupLater(context_);
  context_->SetInstallDir(services_.defaultInstallBase ? services_.defaultInstallBase() : std::string());

  maintab_ = FindControlAs<toolkit::Box>("maintab");
  if (auto* name = FindControl("setup_name_pg1")) name->SetText(profile_.displayName);
  if (auto* name = FindControl("setup_name_pg4")) name->SetText(profile_.displayName);
  progress_ = FindControlAs<toolkit::Progress>("progress");
  progressMsg_ = FindControlAs<toolkit::Label>("progress_msg");

  RefreshInstallLocation();

  if (root() != nullptr) {
    root()->AttachClick(threads::BindWeak(GetWeakPtr(), &ExePageWnd::OnControlClick));
  }
  // The keyboard starts on the page's install button; on the finish page, on its only button.
  SetDefaultButtons({"installPage", "openmain"});
  SetFocusRingColour(kFocusRingColour);
  if (services_.windowIcon) SetIcon(services_.windowIcon());
  BringToForeground();

  // Once the first frame is up, the pictures of the pages not shown yet decode on the toolkit's
  // decoding thread, so that showing the progress page later does not decode them here.
  if (services_.postToUi) {
    services_.postToUi(threads::BindWeak(GetWeakPtr(), &ExePageWnd::PrefetchHiddenPages), kPrefetchDelay);
  }
}

void ExePageWnd::PrefetchHiddenPages() {
  if (maintab_ == nullptr) return;
  std::vector<std::string> images;
  const std::string skinDir = toolkit::JoinSkinPath(toolkit().theme_root(), GetSkinFolder());
  for (size_t i = 0; i < maintab_->child_count(); ++i) {
    toolkit::Control* page = maintab_->child_at(i);
    // Listed as if shown, without showing it: a page shown and hidden again would lay out and
    // repaint the whole window for nothing.
    if (!page->IsVisible()) page->ListPaintImagesWhenShown(images);
  }
  for (std::string& image : images) image = toolkit::JoinSkinPath(skinDir, image);
  toolkit().PrefetchImages(images);
}

void ExePageWnd::ShowPage(size_t index) {
  THREADS_DCHECK_ON(toolkit().ui_thread());
  if (maintab_ == nullptr) return;
  for (size_t i = 0; i < maintab_->child_count(); ++i) maintab_->child_at(i)->SetVisible(i == index);
}

std::optional<size_t> ExePageWnd::ShownPage() const {
  if (maintab_ == nullptr) return std::nullopt;
  for (size_t i = 0; i < maintab_->child_count(); ++i) {
    if (maintab_->child_at(i)->IsVisible()) return i;
  }
  return std::nullopt;
}

bool ExePageWnd::OnControlClick(toolkit::Control& sender) {
  const std::string& name = sender.name();
  if (name == "btn_selpath") {
    BrowseInstallFolder();
  } else if (name == "btn_user") {
    ShowLicence();
  } else if (name == "opt_custom") {
    ShowPage(1);
  } else if (name == "opt_back") {
    ShowPage(0);
  } else if (name == "closebtn") {
    if (JobEnded()) {
      CloseAfterFinish();
    } else {
      ShowExitConfirmation();
    }
  } else if (name == "installPage") {
    StartInstallation();
  } else if (name == "openmain") {
    OpenProduct();
  } else if (name == "btn_retry") {
    RetryInstallation();
  }
  return false;
}

bool ExePageWnd::JobEnded() const { return context_->IsInstallFinished() || jobState_ == JobState::kFailed; }

void ExePageWnd::ShowLicence() {
  auto* edit = FindControlAs<toolkit::RichEdit>("edt_shouquan");
  if (licenceText_.empty()) {
    // The profile's licence in the window's language, else the Chinese one linked into the program.
    // A licence that fails to load leaves the box empty; the next visit tries again.
    const auto own = profile_.licences.find(toolkit().language());
    if (own != profile_.licences.end()) {
      licenceText_ = sys::Utf8ToWide(own->second);
    } else if (services_.licenceBytes) {
      licenceText_ = sys::Utf8ToWide(services_.licenceBytes());
    }
    if (edit != nullptr) {
      edit->SetText(licenceText_);
      edit->SetRichMode(true);
    }
  } else if (edit != nullptr) {
    edit->SetFocus();
  }
  ShowPage(4);
}

void ExePageWnd::StartInstallation() {
  auto* agreement = FindControlAs<toolkit::CheckBox>("opt_user");
  if (agreement == nullptr || !agreement->IsSelected()) return;
  // One job at a time, and none after an installation that succeeded; after a failed one the
  // whole job may run again.
  if (jobState_ == JobState::kRunning || jobState_ == JobState::kFinished) return;
  if (!folderChecked_) {
    // The check is on its way (it takes milliseconds); the click is kept for its answer.
    startWhenChecked_ = true;
    return;
  }
  if (!folderState_.usable()) {
    // The custom page says what is wrong with the folder and offers "浏览".
    ShowPage(1);
    return;
  }

  jobState_ = JobState::kRunning;
  // Whatever an earlier attempt still has on its way is dropped.
  jobWeakFactory_.InvalidateWeakPtrs();
  ShowFailureControls(false);
  SetProgress(1);
  ShowPage(2);

  // The job's one route to this window: at most about 30 download values a second, always the
  // latest, and the stage values, the finish page and the failure in the order the job made them.
  install::WindowNotifier notifier(jobWeakFactory_.GetWeakPtr(), services_.postToUi);

  // The job makes the install folder itself, on the worker. It is posted once the "install"
  // event's request has gone out, so that the event reaches the endpoint before the job's first
  // request, but nothing waits for the endpoint's answer; nor, should the request not go out, for
  // more than kReportHeadStart. Neither waits on this thread. The sending runs on another thread,
  // which hands the posting back to this one: a window that is gone by then starts no job.
  auto posted = std::make_shared<bool>(false);  // UI thread only
  auto postJob = threads::BindWeak(GetWeakPtr(), [this, notifier, posted] {
    if (*posted) return;
    *posted = true;
    if (services_.postInstallJob) services_.postInstallJob(context_, notifier);
  });
  if (services_.report) {
    services_.report(context_, "install", "inst", [post = services_.postToUi, postJob] {
      if (post) post(postJob, std::chrono::milliseconds(0));
    });
    if (services_.postToUi) services_.postToUi(postJob, kReportHeadStart);
  } else {
    postJob();
  }
}

void ExePageWnd::RetryInstallation() {
  if (jobState_ != JobState::kFailed) return;
  StartInstallation();
}

void ExePageWnd::ShowFailureControls(bool shown) {
  // Hidden while a job runs: the progress page then has no way out but the exit confirmation.
  if (auto* close = FindControl("failed_close")) close->SetVisible(shown);
  if (auto* actions = FindControl("failed_actions")) actions->SetVisible(shown);
}

void ExePageWnd::ShowProgress(double value, const std::string& text) {
  if (progress_ != nullptr) progress_->SetValue(value);
  if (progressMsg_ != nullptr) progressMsg_->SetText(text);
}

void ExePageWnd::SetProgress(int percent) {
  THREADS_DCHECK_ON(toolkit().ui_thread());
  const ProgressView view = StageProgress(texts_, percent);
  ShowProgress(view.value, view.text);
}

void ExePageWnd::OnDownloadProgress(std::int64_t total, std::int64_t done) {
  THREADS_DCHECK_ON(toolkit().ui_thread());
  if (const auto view = DownloadProgress(texts_, total, done)) ShowProgress(view->value, view->text);
}

void ExePageWnd::ShowFinishPage() {
  THREADS_DCHECK_ON(toolkit().ui_thread());
  jobState_ = JobState::kFinished;
  jobWeakFactory_.InvalidateWeakPtrs();  // the job has ended: nothing of it may follow
  ShowPage(3);
}

void ExePageWnd::OnInstallFailed(const install::JobFailure& failure) {
  THREADS_DCHECK_ON(toolkit().ui_thread());
  jobState_ = JobState::kFailed;
  jobWeakFactory_.InvalidateWeakPtrs();  // the job has ended: nothing of it may cover the failure
  // Stopped because the user is leaving: the window is on its way out, nothing to tell.
  if (install::FailureReasonOf(failure) == product::FailureCause::kCancelled) return;
  const std::filesystem::path log = services_.logLocation ? services_.logLocation() : std::filesystem::path();
  std::fprintf(stderr, "VantoriaSetup: the installation failed (%s): %s%s%s\n", install::FailureCodeOf(failure).c_str(),
               failure.detail.c_str(), log.empty() ? "" : "; log: ", log.c_str());
  failureNotice_ = FailureNotice(texts_, failure, log, !context_->serviceLink().empty());
  ShowPage(2);
  if (progressMsg_ != nullptr) progressMsg_->SetText(FailureText(texts_, failure));
  ShowFailureControls(true);
  // An exit confirmation still open asks about an installation that has ended.
  if (MessageWnd* confirmation = open_popup()) confirmation->Close(0);
  popup_ = WeakPopup(MessageWnd::ShowOver(*this, MessageWnd::Variant::kErrorNotice));
}

void ExePageWnd::OpenProduct() {
  const std::string program = product::MainProgramPath(profile_, context_->installDir(), context_->osBits());
  if (services_.launchAsDesktopUser) services_.launchAsDesktopUser(program, context_->installDir());
  if (services_.quit) services_.quit();
}

void ExePageWnd::ShowExitConfirmation() {
  popup_ = WeakPopup(MessageWnd::ShowOver(*this, MessageWnd::Variant::kExitConfirmation));
}

MessageWnd* ExePageWnd::open_popup() const {
  MessageWnd* popup = popup_.get();
  return popup != nullptr && !popup->closed() ? popup : nullptr;
}

void ExePageWnd::CloseAfterFinish() {
  if (!services_.postToUi) return;
  services_.postToUi(threads::BindWeak(GetWeakPtr(),
                                      [this] {
                                        Close(0);
                                        if (services_.quit) services_.quit();
                                      }),
                     kCloseDelay);
}

void ExePageWnd::ExitConfirmed() {
  // A job under way ends its waits and its transfer now; the worker is then free before the
  // process's end waits for it.
  context_->RequestStop();
  // Queued: the process's end gives it at most about two seconds to leave.
  if (services_.report) services_.report(context_, "iclose", "inst", {});
  if (!services_.postToUi) return;
  services_.postToUi(threads::BindWeak(GetWeakPtr(),
                                      [this] {
                                        // A moment for the popup's window to go before this one follows it.
                                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                        if (services_.quit) services_.quit();
                                        Close(0);
                                      }),
                     kCloseDelay);
}

void ExePageWnd::OpenServiceLink() {
  const std::string& link = context_->serviceLink();
  if (!link.empty() && services_.openLink) services_.openLink(link);
}

bool ExePageWnd::HandleMessage(const toolkit::WindowMessage& message) {
  if (message.kind == toolkit::MessageKind::kCloseRequest) {
    // Behind the modal popup the window takes no close request at all.
    if (!IsEnabled()) return true;
    if (!JobEnded()) {
      ShowExitConfirmation();
      return true;
    }
    Close(0);
    if (services_.quit) services_.quit();
    return true;
  }
  return Window::HandleMessage(message);
}

void ExePageWnd::RefreshInstallLocation() {
  // Without a base folder there is no install folder to show: the user has to choose one.
  if (!context_->installDir().empty()) {
    context_->SetInstallDir(AppendProductFolder(context_->installDir(), profile_.productDirName));
  }
  const std::string& dir = context_->installDir();
  if (auto* savepath = FindControl("savepath")) {
    savepath->SetText(dir);
    savepath->SetToolTip(dir);
  }
  CheckInstallFolder();
}

void ExePageWnd::CheckInstallFolder() {
  folderChecked_ = false;
  const std::uint64_t check = ++folderCheck_;
  if (auto* message = FindControl("savepath_msg")) {
    message->SetAttribute("normaltextcolor", "darkcolor");
    message->SetText(SpaceMessage(texts_, profile_.requiredSpaceText, "…"));
  }
  if (!services_.inspectFolder || !services_.runOffUi || !services_.postToUi) {
    OnFolderInspected(check, FolderState{});
    return;
  }
  // The file system may be slow (a network mount, a sleeping disk): asked off the UI thread.
  auto done = threads::BindWeak(GetWeakPtr(), &ExePageWnd::OnFolderInspected, check);
  services_.runOffUi([inspect = services_.inspectFolder, post = services_.postToUi,
                      folder = std::filesystem::path(context_->installDir()), done]() mutable {
    FolderState state = inspect(folder);
    post([done, state]() mutable { done(state); }, std::chrono::milliseconds(0));
  });
}

void ExePageWnd::OnFolderInspected(std::uint64_t check, const FolderState& state) {
  if (check != folderCheck_) return;  // the folder has changed since
  folderChecked_ = true;
  folderState_ = state;
  ShowFolderState();
  if (startWhenChecked_) {
    startWhenChecked_ = false;
    StartInstallation();
  }
}

void ExePageWnd::ShowFolderState() {
  auto* message = FindControl("savepath_msg");
  if (message == nullptr) return;
  if (folderState_.usable()) {
    message->SetAttribute("normaltextcolor", "darkcolor");
    message->SetText(SpaceMessage(texts_, profile_.requiredSpaceText, folderState_.freeSpace));
  } else {
    message->SetAttribute("normaltextcolor", "red");
    message->SetText(FolderProblemText(texts_, folderState_.problem));
  }
}

void ExePageWnd::BrowseInstallFolder() {
  // The folder a running job installs into never changes under it.
  if (jobState_ == JobState::kRunning || jobState_ == JobState::kFinished) return;
  if (!services_.chooseFolder) return;
  const std::optional<std::string> chosen = services_.chooseFolder(this, texts_.Get("folder_chooser_title"));
  if (!chosen || chosen->empty()) return;
  context_->SetInstallDir(ChosenFolderAsBase(*chosen));
  RefreshInstallLocation();
}

}  // namespace ui
