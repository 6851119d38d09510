// The benchmark's variant of the installer program: the same process, threads, toolkit, skin and
// window as VantoriaSetup, with the window replaced by bench::ProbedPageWnd, which also logs the
// progress notifications that reach the UI thread to the file named by VANTORIA_BENCH_PROGRESS_LOG.
// With VANTORIA_BENCH_UI_STALL_LOG, a heartbeat on the UI loop measures, from the moment the window
// is shown (its first paint included) to the window's end, the longest time the UI thread did not
// come back to its queue, and writes "longest_stall_ms N beats M" to that file, then
// "stall AT LENGTH RUNNING" for every stall over 20 ms (RUNNING: the part of it the UI thread spent
// on a processor). Only this program reads these variables; the shipped program has no such hook.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/installer_process.h"
#include "product/installer_profile.h"
#include "app/main_thread.h"
#include "bench/probed_page_wnd.h"
#include "bench/ui_heartbeat.h"
#include "platform/file_version_note.h"
#include "resources/embedded.h"
#include "threads/thread_registry.h"
#include "toolkit/toolkit.h"
#include "toolkit/window/gtk_host.h"
#include "ui/window_services.h"
#include "ui/zip_skin_source.h"

PLATFORM_FILE_VERSION(VANTORIA_VERSION_MAJOR, VANTORIA_VERSION_MINOR, VANTORIA_VERSION_PATCH, VANTORIA_VERSION_TWEAK);

namespace {

// The installer's UI session (as app::InstallerSession), with the probed window.
class ProbeSession final : public app::UiSession {
 public:
  ProbeSession(const product::InstallerProfile& profile, ui::WindowServices services, std::FILE* log,
               const char* stallLog)
      : profile_(profile), services_(std::move(services)), log_(log), stallLog_(stallLog) {}
  ~ProbeSession() override { Stop(); }

  void Start() override {
    if (!toolkit::InitGtk()) {
      std::fprintf(stderr, "vantoria_setup_probe: no display available\n");
      threads::PostQuitMessage(0);
      return;
    }
    services_ = ui::WithIdentityAhead(std::move(services_));
    skin_ = std::make_shared<ui::ZipSkinSource>(resources::SkinArchive());
    toolkit_ = std::make_unique<toolkit::Toolkit>(skin_, toolkit::ToolkitOptions{});
    toolkit_->Start("", "themes\\default", "lang\\zh_CN");
    auto window = std::make_unique<bench::ProbedPageWnd>(*toolkit_, profile_, services_, log_);
    if (!window->Create(nullptr, ui::ExePageWnd::Title(*toolkit_, profile_))) {
      std::fprintf(stderr, "vantoria_setup_probe: the window cannot be built: %s\n", window->create_error().c_str());
      threads::PostQuitMessage(0);
      return;
    }
    auto* shown = static_cast<bench::ProbedPageWnd*>(toolkit_->Adopt(std::move(window)));
    shown->CenterWindow();
    shown->ShowWindow(true, true);
    shown->SetShadowAttached(true);
    if (stallLog_ != nullptr) {
      heartbeat_ = std::make_unique<bench::UiHeartbeat>();
      heartbeat_->Start();
    }
  }

  void Stop() override {
    if (heartbeat_) {
      if (std::FILE* out = std::fopen(stallLog_, "w")) {
        std::fprintf(out, "longest_stall_ms %.3f beats %ld\n", heartbeat_->longestStallMs(), heartbeat_->beats());
        for (const auto& stall : heartbeat_->stalls()) {
          std::fprintf(out, "stall %.1f %.1f %.1f\n", stall.endedAtMs, stall.lengthMs, stall.runningMs);
        }
        std::fclose(out);
      }
      heartbeat_.reset();
    }
    if (skin_) skin_->Close();
    if (toolkit_) {
      toolkit_->Shutdown();
      toolkit_.reset();
    }
    skin_.reset();
  }

 private:
  product::InstallerProfile profile_;
  ui::WindowServices services_;
  std::FILE* log_;
  const char* stallLog_;
  std::unique_ptr<bench::UiHeartbeat> heartbeat_;
  std::shared_ptr<ui::ZipSkinSource> skin_;
  std::unique_ptr<toolkit::Toolkit> toolkit_;
};

}  // namespace

int main() {
  const sys::Environment given = sys::Environment::OfThisProcess();
  const product::InstallerProfile& profile = product::CompiledProfile();
  const char* logPath = std::getenv("VANTORIA_BENCH_PROGRESS_LOG");
  std::FILE* log = logPath != nullptr ? std::fopen(logPath, "w") : nullptr;
  const char* stallLog = std::getenv("VANTORIA_BENCH_UI_STALL_LOG");
  app::RunInstallerProcess(profile, product::InstallScope{}, [&profile, &given, log, stallLog]() -> std::unique_ptr<app::UiSession> {
    return std::make_unique<ProbeSession>(profile, ui::DefaultWindowServices(profile, given), log, stallLog);
  });
  if (log != nullptr) std::fclose(log);
  return 0;
}
