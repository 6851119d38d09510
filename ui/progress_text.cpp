/*
 * Turns job numbers and failure causes into what the progress page shows. The functions keep no
 * state, and both progress functions share one prefix and drop the percentage from 100 on.
 */
#include "ui/progress_text.h"

#include <algorithm>

#include "sys/format.h"

namespace ui {

namespace {
constexpr const char* kPrefix = "正在安装，请不要关闭：";
}

ProgressView StageProgress(int percent) {
  ProgressView view;
  view.value = percent;
  view.text = percent >= 100 ? std::string(kPrefix) : sys::FormatText("%s%d%%", kPrefix, percent);
  return view;
}

std::optional<ProgressView> DownloadProgress(std::int64_t total, std::int64_t done) {
  // A zero total would make the division below meaningless.
  if (total == 0 || done == 0) return std::nullopt;
  ProgressView view;
  // A download fills only the first half of the bar: 100 of 200 bytes gives 25, and a complete one
  // gives 50. One byte of 200 would give 0.25 and is raised to 2.
  view.value = std::max(2.0, static_cast<double>(done) / static_cast<double>(total) * 50.0);
  view.text = view.value >= 100 ? std::string(kPrefix) : sys::FormatText("%s%.0lf%%", kPrefix, view.value);
  return view;
}

std::string FailureText(install::JobFailureCause cause) {
  // This stays in place for a cause that no case below handles.
  const char* what = "请重试";
  switch (cause) {
    case install::JobFailureCause::kPackageNotDelivered:
      what = "安装包下载失败，请检查网络后重试";
      break;
    case install::JobFailureCause::kPackageNotTrusted:
      what = "安装包校验未通过，请重试";
      break;
    case install::JobFailureCause::kPackageUnreadable:
      what = "安装包已损坏，请重试";
      break;
    case install::JobFailureCause::kEntryNotInstalled:
      what = "文件未能写入，请检查磁盘后重试";
      break;
    case install::JobFailureCause::kInstallFolderUnusable:
      what = "安装文件夹无法写入，请返回选择其他位置";
      break;
    case install::JobFailureCause::kNotEnoughSpace:
      what = "磁盘空间不足，请清理磁盘或返回选择其他位置";
      break;
  }
  return std::string("安装失败：") + what;
}

}  // namespace ui
