#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "install/job/job_failure.h"
#include "product/failure_cause.h"

namespace ui {

// What the window says about one cause of a failed installation: what went wrong and what the
// user can do about it.
struct FailureWords {
  // "无法连接到下载服务器"; a server error's holds "%ld" where its status goes (with the
  // parenthesis around it left out when no status came).
  std::string_view what;
  std::string_view todo;  // "请检查网络连接或代理设置后重试"
};

// The window's words for `cause`, from its one table of failure texts.
FailureWords WordsFor(product::FailureCause cause);

// What the progress page says once the job has failed: "安装失败：", what went wrong and the
// failure's code ("安装失败：无法连接到下载服务器，错误代码 D-NET").
std::string FailureText(const install::JobFailure& failure);

// The error notice's text: what went wrong and what to do, the failure's code, and where the log
// of this run is (`log`, the home folder written "~"; no line without one). With `contact` (the
// notice offers the service page) the log is what to give the service.
std::string FailureNotice(const install::JobFailure& failure, const std::filesystem::path& log, bool contact);

}  // namespace ui
