#include "ui/exe_page_wnd.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "sys/text.h"
#include "toolkit/controls/box.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "ui/install_location.h"
#include "ui/message_wnd.h"
#include "ui/progress_channel.h"
#include "ui/progress_text.h"

namespace ui {

namespace {

constexpr auto kCloseDelay = std::chrono::milliseconds(300);
// The skin's link colour, which reads on the artwork and on white.
constexpr const char* kFocusRingColour = "textBlack2";

}  // namespace

ExePageWnd::ExePageWnd(toolkit::Toolkit& toolkit, const app::InstallerProfile& profile, WindowServices services)
    : Window(toolkit),
      profile_(profile),
      services_(std::move(services)),
      context_(std::make_shared<app::InstallContext>()) {}

ExePageWnd::~ExePageWnd() = default;

void ExePageWnd::InitWindow() {
  // The identity first: the start-up report and everything after it read it.
  if (services_.computeIdentity) context_->SetIdentity(services_.computeIdentity());
  if (services_.reportStartupLater) services_.reportStartupLater(context_);
  context_->SetInstallDir(services_.defaultInstallBase ? services_.defaultInstallBase() : std::string());

  maintab_ = FindControlAs<toolkit::Box>("maintab");
  if (auto* name = FindControl("setup_name_pg1")) name->SetText(profile_.displayName);
  if (auto* name = FindControl("setup_name_pg4")) name->SetText(profile_.displayName);
  progress_ = FindControlAs<toolkit::Progress>("progress");
  progressMsg_ = FindControlAs<toolkit::Label>("progress_msg");

  RefreshInstallLocation();

  if (root() != nullptr) {
    root()->AttachClick(ToWeakCallback([this](toolkit::Control& sender) { return OnControlClick(sender); }));
  }
  // The keyboard starts on the page's install button; on the finish page, on its only button.
  SetDefaultButtons({"installPage", "openmain"});
  SetFocusRingColour(kFocusRingColour);
  if (services_.windowIcon) SetIcon(services_.windowIcon());
  BringToForeground();
}

void ExePageWnd::ShowPage(size_t index) {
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
    if (context_->IsInstallFinished()) {
      CloseAfterFinish();
    } else {
      ShowExitConfirmation();
    }
  } else if (name == "installPage") {
    StartInstallation();
  } else if (name == "openmain") {
    OpenProduct();
  }
  return false;
}

void ExePageWnd::ShowLicence() {
  auto* edit = FindControlAs<toolkit::RichEdit>("edt_shouquan");
  if (licenceText_.empty()) {
    // A licence that fails to load leaves the box empty; the next visit tries again.
    if (services_.licenceBytes) licenceText_ = sys::Utf8ToWide(services_.licenceBytes());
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
  // Once the job runs, every page that carries this button is hidden; a second start would
  // install twice into the same folder.
  if (progressChannel_) return;

  if (services_.report) services_.report(*context_, "install", "inst");

  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(context_->installDir()), ignored);

  ShowPage(2);

  // The download reports far more often than anyone can see; the channel lets at most about 30
  // values a second through to this thread, always the latest, and keeps the stage values in
  // order behind them.
  ProgressChannel::Sinks sinks;
  sinks.download = ToWeakCallback([this](std::int64_t total, std::int64_t done) { OnDownloadProgress(total, done); });
  sinks.stage = ToWeakCallback([this](int percent) { SetProgress(percent); });
  auto post = services_.postToUi;
  progressChannel_ = std::make_shared<ProgressChannel>(
      [post](std::function<void()> task, std::chrono::milliseconds delay) {
        if (post) post(std::move(task), delay);
      },
      std::move(sinks));

  install::ProgressRoute route;
  route.download = [channel = progressChannel_](std::int64_t total, std::int64_t done) {
    channel->Download(total, done);
  };
  route.stage = [channel = progressChannel_](int percent) { channel->Stage(percent); };
  // The same queue as the stage values, so the finish page comes after the last of them.
  route.finish = [post, show = ToWeakCallback([this] { ShowFinishPage(); })] {
    if (post) post(show, std::chrono::milliseconds(0));
  };
  route.failed = [post, fail = ToWeakCallback([this](const install::JobFailure& failure) { OnInstallFailed(failure); })](
                     const install::JobFailure& failure) mutable {
    if (post) post([fail, failure]() mutable { fail(failure); }, std::chrono::milliseconds(0));
  };

  if (services_.postInstallJob) {
    services_.postInstallJob(context_, install::WindowNotifier(this, WeakFlag(), std::move(route)),
                             [alive = WeakFlag()] { return !alive.expired(); });
  }
}

void ExePageWnd::ShowProgress(double value, const std::string& text) {
  if (progress_ != nullptr) progress_->SetValue(value);
  if (progressMsg_ != nullptr) progressMsg_->SetText(text);
}

void ExePageWnd::SetProgress(int percent) {
  const ProgressView view = StageProgress(percent);
  ShowProgress(view.value, view.text);
}

void ExePageWnd::OnDownloadProgress(std::int64_t total, std::int64_t done) {
  if (const auto view = DownloadProgress(total, done)) ShowProgress(view->value, view->text);
}

void ExePageWnd::ShowFinishPage() { ShowPage(3); }

void ExePageWnd::OnInstallFailed(const install::JobFailure&) {}

void ExePageWnd::OpenProduct() {
  const std::string program = app::MainProgramPath(profile_, context_->installDir(), context_->osBits());
  if (services_.launchAsDesktopUser) services_.launchAsDesktopUser(program, context_->installDir());
  if (services_.quit) services_.quit();
}

void ExePageWnd::ShowExitConfirmation() {
  popup_ = MessageWnd::ShowOver(*this, MessageWnd::Variant::kExitConfirmation);
  popupAlive_ = popup_ != nullptr ? popup_->WeakFlag() : std::weak_ptr<const char>();
}

MessageWnd* ExePageWnd::open_popup() const {
  if (popup_ == nullptr || popupAlive_.expired() || popup_->closed()) return nullptr;
  return popup_;
}

void ExePageWnd::CloseAfterFinish() {
  if (!services_.postToUi) return;
  services_.postToUi(ToWeakCallback([this] {
                       Close(0);
                       if (services_.quit) services_.quit();
                     }),
                     kCloseDelay);
}

void ExePageWnd::ExitConfirmed() {
  if (services_.report) services_.report(*context_, "iclose", "inst");
  if (!services_.postToUi) return;
  services_.postToUi(ToWeakCallback([this] {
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
    if (!context_->IsInstallFinished()) {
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
  context_->SetInstallDir(AppendProductFolder(context_->installDir(), profile_.productDirName));
  const std::string& dir = context_->installDir();
  if (auto* savepath = FindControl("savepath")) {
    savepath->SetText(dir);
    savepath->SetToolTip(dir);
  }
  const std::string freeSpace = services_.freeSpaceText ? services_.freeSpaceText(dir) : std::string();
  if (auto* message = FindControl("savepath_msg")) message->SetText(SpaceMessage(profile_.requiredSpaceText, freeSpace));
}

void ExePageWnd::BrowseInstallFolder() {
  if (!services_.chooseFolder) return;
  const std::optional<std::string> chosen = services_.chooseFolder(this, "选择要安装的文件夹");
  if (!chosen || chosen->empty()) return;
  context_->SetInstallDir(ChosenFolderAsBase(*chosen));
  RefreshInstallLocation();
}

}  // namespace ui
