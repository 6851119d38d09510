#pragma once

#include <memory>

#include "product/installer_profile.h"
#include "app/main_thread.h"
#include "toolkit/toolkit.h"
#include "ui/ui_language.h"
#include "ui/window_services.h"

namespace ui {
class ExePageWnd;
class ZipSkinSource;
}  // namespace ui

namespace app {

// The installer's UI session: the skin archive linked into the program, the toolkit started with
// theme "themes\default" and the folder of `language` ("lang\zh_CN", "lang\en_US"), and the
// installer window, centred in the work
// area and shown with its shadow. Without a display it says so on stderr and ends the UI loop,
// so the process still exits with code 0.
class InstallerSession final : public UiSession {
 public:
  InstallerSession(const product::InstallerProfile& profile, ui::WindowServices services,
                   toolkit::ToolkitOptions options = {}, ui::Language language = ui::Language::kChinese);
  ~InstallerSession() override;

  void Start() override;
  void Stop() override;

  // The window while the session runs (for tests that drive a headless session).
  ui::ExePageWnd* window() const { return window_; }
  toolkit::Toolkit* toolkit() const { return toolkit_.get(); }

 private:
  product::InstallerProfile profile_;
  ui::WindowServices services_;
  toolkit::ToolkitOptions options_;
  ui::Language language_;
  std::shared_ptr<ui::ZipSkinSource> skin_;
  std::unique_ptr<toolkit::Toolkit> toolkit_;
  ui::ExePageWnd* window_ = nullptr;  // adopted by the toolkit
};

}  // namespace app
