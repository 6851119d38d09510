#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/ui_texts.h"

namespace ui {

// What the progress page shows: the bar's value and the label's text.
struct ProgressView {
  double value = 0;
  std::string text;
};

// A stage percentage of the install job: "正在安装，请不要关闭：%d%%" in Chinese, the bare
// prefix from 100 on ("progress_percent", "progress_finishing").
ProgressView StageProgress(const UiTexts& texts, int percent);

// A download notification: max(2, done / total * 50) with "%.0lf%%"; nothing when either count
// is zero.
std::optional<ProgressView> DownloadProgress(const UiTexts& texts, std::int64_t total, std::int64_t done);

}  // namespace ui
