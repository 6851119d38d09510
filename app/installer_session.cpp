#include "app/installer_session.h"

#include <cstdio>
#include <utility>

#include "resources/embedded.h"
#include "sys/format.h"
#include "threads/thread_registry.h"
#include "toolkit/window/gtk_host.h"
#include "ui/exe_page_wnd.h"
#include "ui/zip_skin_source.h"

namespace app {

InstallerSession::InstallerSession(const product::InstallerProfile& profile, ui::WindowServices services,
                                   toolkit::ToolkitOptions options, ui::Language language)
    : profile_(profile), services_(std::move(services)), options_(options), language_(language) {}

InstallerSession::~InstallerSession() { Stop(); }

void InstallerSession::Start() {
  if (options_.host == toolkit::HostKind::kGtk && !toolkit::InitGtk()) {
    std::fprintf(stderr, "VantoriaSetup: no display available (DISPLAY or WAYLAND_DISPLAY); nothing to show\n");
    threads::PostQuitMessage(0);
    return;
  }
  // The identity reads and may flush the registry file: done on the worker while the skin and
  // the toolkit load here, it is ready when the window initialises.
  services_ = ui::WithIdentityAhead(std::move(services_));
  skin_ = std::make_shared<ui::ZipSkinSource>(resources::SkinArchive());
  toolkit_ = std::make_unique<toolkit::Toolkit>(skin_, options_);
  // As on the reference platform, a failed start is not examined: the window shows what it can.
  toolkit_->Start("", "themes\\default", ui::LanguageFolder(language_));

  auto window = std::make_unique<ui::ExePageWnd>(*toolkit_, profile_, services_);
  if (!window->Create(nullptr, ui::ExePageWnd::Title(*toolkit_, profile_))) {
    std::fprintf(stderr, "VantoriaSetup: the installer window cannot be built: %s\n", window->create_error().c_str());
    threads::PostQuitMessage(0);
    return;
  }
  window_ = static_cast<ui::ExePageWnd*>(toolkit_->Adopt(std::move(window)));
  window_->CenterWindow();
  window_->ShowWindow(true, true);
  window_->SetShadowAttached(true);
}

// May run twice, from MainThread::Cleanup and from the destructor; the first pass leaves all three
// pointers null, so the second does nothing.
void InstallerSession::Stop() {
  window_ = nullptr;
  if (skin_) skin_->Close();
  if (toolkit_) {
    toolkit_->Shutdown();
    toolkit_.reset();
  }
  skin_.reset();
}

}  // namespace app
