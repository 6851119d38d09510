#include "ui/failure_texts.h"

#include "platform/known_folders.h"

namespace ui {
namespace {

using product::FailureCause;

struct FailureTextRow {
  FailureCause cause;
  FailureWords words;
};

// Every text the window shows about a failure, in the skin's language.
constexpr FailureTextRow kFailureTexts[] = {
    {FailureCause::kNetworkUnreachable, {"无法连接到下载服务器", "请检查网络连接或代理设置后重试"}},
    {FailureCause::kServerError, {"下载服务器返回错误（状态码 %ld）", "请稍后重试，如仍失败请联系客服"}},
    {FailureCause::kCertificateNotTrusted,
     {"服务器证书不受信任", "请检查系统时间是否正确，或代理是否拦截了加密连接"}},
    {FailureCause::kNetworkLibraryMissing,
     {"系统缺少网络组件 libcurl", "请安装 libcurl4 或 libcurl3-gnutls 软件包后重试"}},
    {FailureCause::kCryptoLibraryMissing, {"系统缺少加密组件 libcrypto", "请安装 libssl3 软件包后重试"}},
    {FailureCause::kSignatureMismatch, {"安装包签名校验未通过", "安装包可能已被篡改，请重试或联系客服"}},
    {FailureCause::kDiskFull, {"磁盘空间不足", "请清理磁盘或返回选择其他位置"}},
    {FailureCause::kFolderNotWritable, {"文件夹无法写入", "请检查文件夹权限，或返回选择其他位置"}},
    {FailureCause::kWriteFailed, {"文件写入失败", "请检查磁盘后重试"}},
    {FailureCause::kPackageDamaged, {"安装包已损坏", "请重试"}},
    {FailureCause::kCancelled, {"安装已取消", ""}},
};

std::string WhatWentWrong(const install::JobFailure& failure) {
  const product::FailureCause cause = install::FailureReasonOf(failure);
  const FailureWords words = WordsFor(cause);
  if (cause == FailureCause::kServerError) {
    std::string what(words.what);
    const std::size_t status = what.find("%ld");
    if (status == std::string::npos) return what;
    if (failure.httpStatus > 0) return what.replace(status, 3, std::to_string(failure.httpStatus));
    // No status came: the parenthesis that would hold it goes too.
    const std::size_t open = what.rfind("（", status);
    return open == std::string::npos ? what.erase(status, 3) : what.substr(0, open);
  }
  return std::string(words.what);
}

// `path` with the home folder written "~", as a user reads it.
std::string Shown(const std::filesystem::path& path) {
  const std::string text = path.string();
  const std::string home = platform::HomeFolder().string();
  if (home.empty() || home == "/" || !text.starts_with(home + "/")) return text;
  std::string shown("~");
  shown.append(text, home.size(), std::string::npos);
  return shown;
}

}  // namespace

FailureWords WordsFor(product::FailureCause cause) {
  for (const FailureTextRow& row : kFailureTexts) {
    if (row.cause == cause) return row.words;
  }
  return {"安装失败", "请重试"};
}

std::string FailureText(const install::JobFailure& failure) {
  return "安装失败：" + WhatWentWrong(failure) + "，错误代码 " + install::FailureCodeOf(failure);
}

std::string FailureNotice(const install::JobFailure& failure, const std::filesystem::path& log, bool contact) {
  const FailureWords words = WordsFor(install::FailureReasonOf(failure));
  std::string text = WhatWentWrong(failure) + "。";
  if (!words.todo.empty()) text += std::string(words.todo) + "。";
  text += "\n错误代码：" + install::FailureCodeOf(failure);
  if (!log.empty()) text += std::string(contact ? "\n联系客服时请提供日志：" : "\n日志：") + Shown(log);
  return text;
}

}  // namespace ui
