#include "tests/ui/text_tables.h"

#include <fstream>
#include <sstream>
#include <string>

namespace ui_test {
namespace {

toolkit::StringTable Load(ui::Language language) {
  std::string folder(ui::LanguageFolder(language));
  for (char& c : folder) c = c == '\\' ? '/' : c;
  std::ifstream in(std::string(VANTORIA_SOURCE_DIR) + "/resources/" + folder + "/gdstrings.ini", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  toolkit::StringTable table;
  table.LoadFromIni(bytes.str());
  return table;
}

}  // namespace

const toolkit::StringTable& SkinStrings(ui::Language language) {
  static const toolkit::StringTable chinese = Load(ui::Language::kChinese);
  static const toolkit::StringTable english = Load(ui::Language::kEnglish);
  return language == ui::Language::kChinese ? chinese : english;
}

ui::UiTexts Texts(ui::Language language) { return ui::UiTexts(SkinStrings(language)); }

}  // namespace ui_test
