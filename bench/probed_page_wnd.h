#pragma once

#include <cstdint>
#include <cstdio>

#include "ui/exe_page_wnd.h"

namespace bench {

// The installer window of the benchmark's variant of the installer: it behaves exactly as the
// shipped window and also writes every progress notification that reaches the UI thread to a log
// (one line each: monotonic milliseconds, then "download TOTAL DONE", "stage PERCENT" or
// "finish"), so that the rate of updates and the last value shown can be read from outside.
class ProbedPageWnd final : public ui::ExePageWnd {
 public:
  ProbedPageWnd(toolkit::Toolkit& toolkit, const product::InstallerProfile& profile, ui::WindowServices services,
                std::FILE* log);

  void SetProgress(int percent) override;
  void OnDownloadProgress(std::int64_t total, std::int64_t done) override;
  void ShowFinishPage() override;

 private:
  std::FILE* log_;  // not owned; may be null
};

}  // namespace bench
