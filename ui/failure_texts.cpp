#include "ui/failure_texts.h"

#include "platform/known_folders.h"

namespace ui {
namespace {

using product::FailureCause;

struct FailureTextRow {
  FailureCause cause;
  FailureWords words;
};

// Every cause the window names, with the keys of its texts in the string tables.
constexpr FailureTextRow kFailureTexts[] = {
    {FailureCause::kNetworkUnreachable, {"cause_network", "todo_network"}},
    {FailureCause::kServerError, {"cause_server", "todo_server"}},
    {FailureCause::kCertificateNotTrusted, {"cause_certificate", "todo_certificate"}},
    {FailureCause::kNetworkLibraryMissing, {"cause_curl", "todo_curl"}},
    {FailureCause::kCryptoLibraryMissing, {"cause_crypto", "todo_crypto"}},
    {FailureCause::kSignatureMismatch, {"cause_signature", "todo_signature"}},
    {FailureCause::kDiskFull, {"cause_disk_full", "todo_disk_full"}},
    {FailureCause::kFolderNotWritable, {"cause_folder", "todo_folder"}},
    {FailureCause::kWriteFailed, {"cause_write", "todo_write"}},
    {FailureCause::kPackageDamaged, {"cause_damaged", "todo_damaged"}},
    {FailureCause::kCancelled, {"cause_cancelled", "todo_cancelled"}},
};

std::string WhatWentWrong(const UiTexts& texts, const install::JobFailure& failure) {
  const product::FailureCause cause = install::FailureReasonOf(failure);
  if (cause == FailureCause::kServerError) {
    // No status came (or there is no address to ask): the text that would name it.
    if (failure.httpStatus <= 0) return texts.Get("cause_server_unknown");
    const std::string status = std::to_string(failure.httpStatus);
    return texts.Format("cause_server", {{"status", status}});
  }
  return texts.Get(WordsFor(cause).what);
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
  return {"cause_write", "todo_write"};
}

std::string FailureText(const UiTexts& texts, const install::JobFailure& failure) {
  const std::string what = WhatWentWrong(texts, failure);
  const std::string code = install::FailureCodeOf(failure);
  return texts.Format("install_failed", {{"what", what}, {"code", code}});
}

std::string FailureNotice(const UiTexts& texts, const install::JobFailure& failure, const std::filesystem::path& log,
                          bool contact) {
  const std::string what = WhatWentWrong(texts, failure);
  const std::string todo = texts.Get(WordsFor(install::FailureReasonOf(failure)).todo);
  const std::string code = install::FailureCodeOf(failure);
  std::string text = texts.Format("failure_notice", {{"what", what}, {"todo", todo}});
  // Appended piece by piece: GCC 12 misreads `"\n" + text` at -O3 (-Wrestrict).
  text += '\n';
  text += texts.Format("failure_code", {{"code", code}});
  if (!log.empty()) {
    const std::string shown = Shown(log);
    text += '\n';
    text += texts.Format(contact ? "failure_log_contact" : "failure_log", {{"path", shown}});
  }
  return text;
}

}  // namespace ui
