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
  if (total == 0 || done == 0) return std::nullopt;
  ProgressView view;
  view.value = std::max(2.0, static_cast<double>(done) / static_cast<double>(total) * 50.0);
  view.text = view.value >= 100 ? std::string(kPrefix) : sys::FormatText("%s%.0lf%%", kPrefix, view.value);
  return view;
}

}  // namespace ui
