#pragma once

#include <string_view>

#include "sys/process/environment.h"

namespace ui {

// The languages the installer's texts are written in: the Chinese texts as the product has
// always shown them, and English for every other desktop.
enum class Language { kChinese, kEnglish };

// The desktop's language, as programs that follow the desktop's locale read it: the first of
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not empty decides. LANGUAGE is a list of
// preferences ("fr:zh_CN:en"); its first entry in a language the installer has (Chinese or
// English) decides, and English when it names neither. A locale name beginning with "zh" gives
// Chinese ("zh_CN.UTF-8", "zh_TW", "zh"); any other ("C", "POSIX", "de_DE.UTF-8") English.
Language DesktopLanguage(const sys::Environment& environment);

// The skin's folder of that language's texts, as the toolkit is started with it: "lang\zh_CN",
// "lang\en_US".
std::string_view LanguageFolder(Language language);

}  // namespace ui
