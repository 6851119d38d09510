// The desktop's language, and the two string tables the installer's texts come from.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/ui/text_tables.h"
#include "ui/ui_language.h"
#include "ui/ui_texts.h"

namespace {

using ui::Language;

TEST(DesktopLanguage, FollowsTheFirstVariableThatIsSet) {
  const struct {
    std::vector<std::string> environment;
    Language expected;
  } cases[] = {
      {{}, Language::kEnglish},
      {{"LANG=zh_CN.UTF-8"}, Language::kChinese},
      {{"LANG=zh_TW.UTF-8"}, Language::kChinese},
      {{"LANG=zh"}, Language::kChinese},
      {{"LANG=en_GB.UTF-8"}, Language::kEnglish},
      {{"LANG=de_DE.UTF-8"}, Language::kEnglish},
      {{"LANG=C.UTF-8"}, Language::kEnglish},
      {{"LANG=POSIX"}, Language::kEnglish},
      // The order: LANGUAGE, LC_ALL, LC_MESSAGES, LANG; an empty one does not count.
      {{"LANG=zh_CN.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, Language::kEnglish},
      {{"LANG=en_US.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"}, Language::kChinese},
      {{"LC_MESSAGES=zh_CN.UTF-8", "LC_ALL=fr_FR.UTF-8"}, Language::kEnglish},
      {{"LC_ALL=zh_CN.UTF-8", "LANGUAGE=en_US"}, Language::kEnglish},
      {{"LC_ALL=", "LANG=zh_CN.UTF-8"}, Language::kChinese},
      {{"LANGUAGE=", "LC_ALL=zh_CN.UTF-8"}, Language::kChinese},
      // LANGUAGE is a list of preferences: its first entry in Chinese or English decides.
      {{"LANGUAGE=zh_CN:en_US"}, Language::kChinese},
      {{"LANGUAGE=fr:zh_CN"}, Language::kChinese},
      {{"LANGUAGE=fr:en:zh_CN"}, Language::kEnglish},
      {{"LANGUAGE=de:fr", "LANG=zh_CN.UTF-8"}, Language::kEnglish},
      {{"LANGUAGE=::", "LANG=zh_CN.UTF-8"}, Language::kEnglish},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& e : c.environment) shown += e + " ";
    EXPECT_EQ(ui::DesktopLanguage(sys::Environment(c.environment)), c.expected) << shown;
  }
}

TEST(DesktopLanguage, NamesTheSkinsLanguageFolders) {
  EXPECT_EQ(ui::LanguageFolder(Language::kChinese), "lang\\zh_CN");
  EXPECT_EQ(ui::LanguageFolder(Language::kEnglish), "lang\\en_US");
}

TEST(StringTables, BothLanguagesHoldTheSameKeysAndEveryKeyTheCodeReads) {
  const toolkit::StringTable& zh = ui_test::SkinStrings(Language::kChinese);
  const toolkit::StringTable& en = ui_test::SkinStrings(Language::kEnglish);
  ASSERT_FALSE(zh.empty());
  EXPECT_EQ(zh.keys(), en.keys());
  for (std::string_view key : ui::kCodeTextKeys) {
    EXPECT_TRUE(zh.Find(key).has_value()) << key;
    EXPECT_TRUE(en.Find(key).has_value()) << key;
  }
  for (const std::string& key : en.keys()) {
    const std::string text = *en.Find(key);
    EXPECT_FALSE(text.empty()) << key;
    // No Chinese left over from the original (CJK characters begin with a byte from 0xE3 on; the
    // quotation marks and the ellipsis begin with 0xE2).
    for (unsigned char c : text) EXPECT_LT(c, 0xE3) << key << ": " << text;
  }
}

TEST(UiTexts, FillsPlaceholdersAndShowsMissingKeys) {
  toolkit::StringTable table;
  table.LoadFromIni("a={name} Setup\nb={x}-{y}-{x}\nc={unknown} and {\nd=plain\n");
  const ui::UiTexts texts(table);
  EXPECT_EQ(texts.Format("a", {{"name", "Vantoria"}}), "Vantoria Setup");
  EXPECT_EQ(texts.Format("b", {{"x", "1"}, {"y", "2"}}), "1-2-1");
  // A value that looks like a placeholder is inserted as it stands.
  EXPECT_EQ(texts.Format("a", {{"name", "{name}"}}), "{name} Setup");
  EXPECT_EQ(texts.Format("c", {{"name", "x"}}), "{unknown} and {");
  EXPECT_EQ(texts.Get("d"), "plain");
  EXPECT_EQ(texts.Get("missing"), "missing");
}

}  // namespace
