#include "ui/ui_language.h"

#include <optional>

namespace ui {
namespace {

bool IsChinese(std::string_view locale) { return locale.starts_with("zh"); }

// The language a LANGUAGE list asks for first among those the installer has.
std::optional<Language> FromPreferenceList(std::string_view list) {
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (IsChinese(entry)) return Language::kChinese;
    if (entry.starts_with("en")) return Language::kEnglish;
  }
  return std::nullopt;
}

}  // namespace

Language DesktopLanguage(const sys::Environment& environment) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = environment.Get(name);
    if (!value || value->empty()) continue;
    if (std::string_view(name) == "LANGUAGE") return FromPreferenceList(*value).value_or(Language::kEnglish);
    return IsChinese(*value) ? Language::kChinese : Language::kEnglish;
  }
  return Language::kEnglish;
}

std::string_view LanguageFolder(Language language) {
  return language == Language::kChinese ? "lang\\zh_CN" : "lang\\en_US";
}

}  // namespace ui
