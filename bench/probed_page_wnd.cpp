/*
 * Adds a timestamped log line to the window's progress handling. Each override lets the base
 * window finish first, so the time written includes what the window spent on that value. Lines are
 * flushed singly, so a reader of the file sees each one without waiting for the buffer to fill.
 */
#include "bench/probed_page_wnd.h"

#include <chrono>
#include <utility>

namespace bench {
namespace {

// Only differences between two readings mean anything: the steady clock has no calendar origin.
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProbedPageWnd::ProbedPageWnd(toolkit::Toolkit& toolkit, const product::InstallerProfile& profile,
                             ui::WindowServices services, std::FILE* log)
    : ExePageWnd(toolkit, profile, std::move(services)), log_(log) {}

void ProbedPageWnd::SetProgress(int percent) {
  ExePageWnd::SetProgress(percent);
  if (log_ != nullptr) {
    std::fprintf(log_, "%.3f stage %d\n", NowMs(), percent);
    std::fflush(log_);
  }
}

void ProbedPageWnd::OnDownloadProgress(std::int64_t total, std::int64_t done) {
  ExePageWnd::OnDownloadProgress(total, done);
  if (log_ != nullptr) {
    std::fprintf(log_, "%.3f download %lld %lld\n", NowMs(), static_cast<long long>(total),
                 static_cast<long long>(done));
    std::fflush(log_);
  }
}

void ProbedPageWnd::ShowFinishPage() {
  ExePageWnd::ShowFinishPage();
  if (log_ != nullptr) {
    std::fprintf(log_, "%.3f finish\n", NowMs());
    std::fflush(log_);
  }
}

}  // namespace bench
