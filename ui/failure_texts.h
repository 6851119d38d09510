#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "install/job/job_failure.h"
#include "product/failure_cause.h"
#include "ui/ui_texts.h"

namespace ui {

// The keys of what the window says about one cause of a failed installation, in the string
// table of each language: what went wrong ("cause_..."; a server error's holds "{status}") and
// what the user can do about it ("todo_...").
struct FailureWords {
  std::string_view what;
  std::string_view todo;
};

// The keys for `cause`, from the window's one table of failure texts.
FailureWords WordsFor(product::FailureCause cause);

// What the progress page says once the job has failed: what went wrong and the failure's code
// ("安装失败：无法连接到下载服务器，错误代码 D-NET").
std::string FailureText(const UiTexts& texts, const install::JobFailure& failure);

// The error notice's text: what went wrong and what to do, the failure's code, and where the log
// of this run is (`log`, the home folder written "~"; no line without one). With `contact` (the
// notice offers the service page) the log is what to give the service.
std::string FailureNotice(const UiTexts& texts, const install::JobFailure& failure, const std::filesystem::path& log,
                          bool contact);

}  // namespace ui
