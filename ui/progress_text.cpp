#include "ui/progress_text.h"

#include <algorithm>

#include "sys/format.h"

namespace ui {

namespace {

std::string InstallingText(const UiTexts& texts, const std::string& percent) {
  return texts.Format("progress_percent", {{"percent", percent}});
}

}  // namespace

ProgressView StageProgress(const UiTexts& texts, int percent) {
  ProgressView view;
  view.value = percent;
  view.text = percent >= 100 ? texts.Get("progress_finishing") : InstallingText(texts, sys::FormatText("%d", percent));
  return view;
}

std::optional<ProgressView> DownloadProgress(const UiTexts& texts, std::int64_t total, std::int64_t done) {
  if (total == 0 || done == 0) return std::nullopt;
  ProgressView view;
  view.value = std::max(2.0, static_cast<double>(done) / static_cast<double>(total) * 50.0);
  view.text =
      view.value >= 100 ? texts.Get("progress_finishing") : InstallingText(texts, sys::FormatText("%.0lf", view.value));
  return view;
}

}  // namespace ui
