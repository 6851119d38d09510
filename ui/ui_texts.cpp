#include "ui/ui_texts.h"

namespace ui {

const std::initializer_list<std::string_view> kCodeTextKeys = {
    "window_title",         "folder_chooser_title", "progress_percent",
    "progress_finishing",   "install_failed",       "failure_notice",
    "failure_code",         "failure_log",          "failure_log_contact",
    "cause_network",        "todo_network",         "cause_server",
    "cause_server_unknown", "todo_server",          "cause_certificate",
    "todo_certificate",     "cause_curl",           "todo_curl",
    "cause_crypto",         "todo_crypto",          "cause_signature",
    "todo_signature",       "cause_disk_full",      "todo_disk_full",
    "cause_folder",         "todo_folder",          "cause_write",
    "todo_write",           "cause_damaged",        "todo_damaged",
    "cause_cancelled",      "todo_cancelled",       "space_message",
    "space_unknown",        "folder_none",          "folder_not_a_folder",
    "folder_not_writable",  "folder_others_can_change", "exit_question",
    "error_notice",         "contact_service",
};

std::string UiTexts::Get(std::string_view key) const {
  if (auto text = table_->Find(key)) return std::move(*text);
  return std::string(key);
}

std::string UiTexts::Format(std::string_view key,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> values) const {
  const std::string pattern = Get(key);
  std::string out;
  out.reserve(pattern.size());
  size_t at = 0;
  while (at < pattern.size()) {
    const size_t open = pattern.find('{', at);
    if (open == std::string::npos) break;
    const size_t close = pattern.find('}', open);
    if (close == std::string::npos) break;
    const std::string_view name = std::string_view(pattern).substr(open + 1, close - open - 1);
    const std::pair<std::string_view, std::string_view>* value = nullptr;
    for (const auto& v : values) {
      if (v.first == name) value = &v;
    }
    out.append(pattern, at, open - at);
    if (value != nullptr) {
      out.append(value->second);
    } else {
      out.append(pattern, open, close + 1 - open);  // not a placeholder of this text: kept as written
    }
    at = close + 1;
  }
  out.append(pattern, at, std::string::npos);
  return out;
}

}  // namespace ui
