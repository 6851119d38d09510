// Draws the installer's five pages, both popup variants and a failed installation (the progress
// page with the error notice over it, then without it) with the real window code through the
// headless host, for people to look at:
//   ui_render_screenshots OUTPUT_FOLDER [SCALE_PERCENT [LANGUAGE]]
// LANGUAGE is "zh" (the default) or "en": the texts as a desktop in that language shows them.
// At a scale other than 100 the pictures are drawn as a display at that scale shows them (the
// pictures' 2x set from 150 %), and their names end in "@2x" for 200, "@<scale>" otherwise.
// Nothing leaves the machine: the statistics, the job and the launcher are left out, and the
// folder and free space shown are fixed so the pictures do not depend on who draws them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <cairo.h>

#include "product/installer_profile.h"
#include "toolkit/toolkit.h"
#include "toolkit/window/headless_driver.h"
#include "ui/exe_page_wnd.h"
#include "ui/message_wnd.h"
#include "ui/ui_language.h"
#include "ui/window_services.h"
#include "ui/zip_skin_source.h"
#include "platform/known_folders.h"
#include "resources/embedded.h"

namespace {

// The popup as a user sees it: painted over the middle of its owner.
bool SaveOver(const toolkit::Window& owner, const toolkit::Window& popup, const std::filesystem::path& file) {
  toolkit::SurfacePtr below = toolkit::HeadlessDriver(const_cast<toolkit::Window&>(owner)).Render();
  toolkit::SurfacePtr above = toolkit::HeadlessDriver(const_cast<toolkit::Window&>(popup)).Render();
  if (!below || !above) return false;
  cairo_t* cr = cairo_create(below.get());
  const int x = (cairo_image_surface_get_width(below.get()) - cairo_image_surface_get_width(above.get())) / 2;
  const int y = (cairo_image_surface_get_height(below.get()) - cairo_image_surface_get_height(above.get())) / 2;
  cairo_set_source_surface(cr, above.get(), x, y);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (cairo_surface_write_to_png(below.get(), file.c_str()) == CAIRO_STATUS_SUCCESS) return true;
  std::fprintf(stderr, "ui_render_screenshots: cannot write %s\n", file.c_str());
  return false;
}

bool Save(const toolkit::Window& window, const std::filesystem::path& file) {
  toolkit::HeadlessDriver driver(const_cast<toolkit::Window&>(window));
  if (driver.SavePng(file)) return true;
  std::fprintf(stderr, "ui_render_screenshots: cannot write %s\n", file.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: ui_render_screenshots OUTPUT_FOLDER [SCALE_PERCENT [zh|en]]\n");
    return 2;
  }
  const int scale = argc >= 3 ? std::atoi(argv[2]) : 100;
  const std::string languageName = argc == 4 ? argv[3] : "zh";
  if (languageName != "zh" && languageName != "en") {
    std::fprintf(stderr, "ui_render_screenshots: the language is zh or en\n");
    return 2;
  }
  const ui::Language language = languageName == "zh" ? ui::Language::kChinese : ui::Language::kEnglish;
  if (scale <= 0) {
    std::fprintf(stderr, "ui_render_screenshots: the scale is a percentage above 0\n");
    return 2;
  }
  const std::string suffix = scale == 100 ? "" : scale == 200 ? "@2x" : "@" + std::to_string(scale);
  const auto name = [&suffix](const char* stem) { return std::string(stem) + suffix + ".png"; };
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);

  const product::InstallerProfile& profile = product::CompiledProfile();
  ui::WindowServices services = ui::DefaultWindowServices(profile, sys::Environment::OfThisProcess());
  services.computeIdentity = [] {
    product::Identity id;
    id.osBits = 64;
    id.appId = "qmvt";
    return id;
  };
  services.reportStartupLater = [](product::InstallContextPtr) {};
  services.report = [](product::InstallContextPtr, std::string_view, std::string_view, std::function<void()> then) {
    if (then) then();
  };
  services.defaultInstallBase = [] { return std::string("/home/user/.local/share/"); };
  services.inspectFolder = [](const std::filesystem::path&) {
    ui::FolderState state;
    state.freeSpace = "57.31 GB";
    return state;
  };
  services.runOffUi = [](threads::Task task) { task(); };
  services.postInstallJob = [](product::InstallContextPtr, install::WindowNotifier) {};
  services.launchAsDesktopUser = [](const std::string&, const std::string&) { return false; };
  // Answers at once (the folder check); delayed tasks (the closing) never run.
  services.postToUi = [](threads::Task task, std::chrono::milliseconds delay) {
    if (delay.count() == 0) task();
  };
  services.quit = [] {};
  services.logLocation = [] { return platform::HomeFolder() / ".cache/VantoriaSetup/setup.log"; };

  toolkit::ToolkitOptions options;
  options.host = toolkit::HostKind::kHeadless;
  options.scalePercent = scale;
  toolkit::Toolkit kit(std::make_shared<ui::ZipSkinSource>(resources::SkinArchive()), options);
  if (!kit.Start("", "themes\\default", ui::LanguageFolder(language))) {
    std::fprintf(stderr, "ui_render_screenshots: the skin's global.xml cannot be read\n");
    return 1;
  }
  auto owned = std::make_unique<ui::ExePageWnd>(kit, profile, services);
  if (!owned->Create(nullptr, ui::ExePageWnd::Title(kit, profile))) {
    std::fprintf(stderr, "ui_render_screenshots: %s\n", owned->create_error().c_str());
    return 1;
  }
  auto* window = static_cast<ui::ExePageWnd*>(kit.Adopt(std::move(owned)));
  window->CenterWindow();
  window->ShowWindow();
  toolkit::HeadlessDriver driver(*window);

  bool ok = Save(*window, out / name("page0-welcome"));
  // The keyboard's focus ring: Tab to the next control and Shift+Tab back to the install button.
  driver.Key(0xff09);  // Tab
  driver.Key(0xfe20);  // Shift+Tab
  ok = Save(*window, out / name("page0-welcome-focus")) && ok;
  driver.Click("opt_custom");
  ok = Save(*window, out / name("page1-custom")) && ok;
  driver.Click("opt_back");
  driver.Click("btn_user");
  ok = Save(*window, out / name("page4-licence")) && ok;
  driver.Click("opt_back");
  driver.Click("installPage");
  window->OnDownloadProgress(1000, 730);
  ok = Save(*window, out / name("page2-progress")) && ok;
  window->ShowFinishPage();
  ok = Save(*window, out / name("page3-finish")) && ok;

  window->ShowPage(2);
  window->ShowExitConfirmation();
  if (ui::MessageWnd* popup = window->open_popup()) {
    ok = Save(*popup, out / name("popup-exit")) && ok;
    popup->Close(0);
  } else {
    ok = false;
  }
  // The notice of a profile with a customer-service address: "重试" and "联系客服", over a server
  // that answered with an error.
  window->context()->SetServiceLink("https://service.example/");
  window->OnInstallFailed(install::JobFailure(install::JobFailureCause::kPackageNotDelivered, "HTTP status 404",
                                              product::FailureCause::kServerError, 404));
  if (ui::MessageWnd* notice = window->open_popup()) {
    ok = Save(*notice, out / name("popup-error")) && ok;
    notice->Close(0);
  } else {
    ok = false;
  }

  // A download that failed, as users of the shipped profile (no service address) see it: the
  // progress page says so and the error notice opens over it.
  window->context()->SetServiceLink("");
  window->OnInstallFailed(install::JobFailure(install::JobFailureCause::kPackageNotDelivered, "Could not resolve host",
                                              product::FailureCause::kNetworkUnreachable));
  if (ui::MessageWnd* failed = window->open_popup()) {
    ok = SaveOver(*window, *failed, out / name("failed-notice")) && ok;
    failed->Close(0);
    ok = Save(*window, out / name("page2-failed")) && ok;
  } else {
    ok = false;
  }
  kit.Shutdown();
  return ok ? 0 : 1;
}
