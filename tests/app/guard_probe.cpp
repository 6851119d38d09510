// A stand-in for the installer process used by the guard tests: the real process frame, with a
// session that marks its start, hands a job to the worker and ends the UI loop at once. The job
// holds the worker until the test creates "<dir>/release", so the process sits in its shutdown,
// waiting for the worker, while the test starts a second copy.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/installer_process.h"
#include "threads/thread_registry.h"

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

class ProbeSession : public app::UiSession {
 public:
  explicit ProbeSession(fs::path dir) : dir_(std::move(dir)) {}
  void Start() override {
    Touch(dir_ / "started");
    fs::path dir = dir_;
    threads::PostTask(threads::kMiscThreadId, [dir] {
      Touch(dir / "job-running");
      while (!fs::exists(dir / "release")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Touch(dir / "job-done");
    });
    threads::PostQuitMessage(0);
  }
  void Stop() override { Touch(dir_ / "ui-stopped"); }

 private:
  fs::path dir_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path dir = argv[1];
  return app::RunInstallerProcess(product::CompiledProfile(), product::InstallScope{}, [dir] { return std::make_unique<ProbeSession>(dir); });
}
