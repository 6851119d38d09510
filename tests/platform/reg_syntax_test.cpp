/*
 * Checks the text form of the registry: FormatRegText writes a RegDocument, and ParseRegText reads
 * one back or returns nullopt. The tests pin the exact output, send awkward names and bytes both
 * ways, and list what the parser tolerates and what it refuses. One unsupported line makes the
 * parser refuse the whole text, so a caller never gets part of a document.
 */
#include "platform/reg_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::FormatRegText;
using platform::ParseRegText;
using platform::RegDocument;

TEST(RegSyntaxTest, FormatsLikeARegeditExport) {
  RegDocument document;
  document.SetValue("Software\\TWLPRQ", "mn", "0123456789abcdef0123456789abcdef");
  document.SetValue("Software\\Corvandel", "", "默认");
  document.SetValue("Software\\Corvandel", "Path", "C:\\Program Files\\\"x\"");
  // Keys come out in the order they were first set, not sorted, with a blank line before each
  // section. The empty name is written as @. Backslashes are doubled inside quoted text but stay
  // single in the section header.
  EXPECT_EQ(FormatRegText(document),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\TWLPRQ]\n"
            "\"mn\"=\"0123456789abcdef0123456789abcdef\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Corvandel]\n"
            "@=\"默认\"\n"
            "\"Path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\n");
}

struct RoundTrip {
  std::string key;
  std::string name;
  std::string data;
};

TEST(RegSyntaxTest, AwkwardNamesAndValuesRoundTripExactly) {
  // The GBK bytes are not valid UTF-8, and the parser refuses such bytes when they stand raw in
  // the text, so the formatter has to escape them. The explicit length 12 keeps the zero byte
  // inside the string. A value named "@" must stay distinct from the default value, whose name is
  // empty.
  const RoundTrip cases[] = {
      {"Software\\A]", "name]", "value]"},
      {"Software\\[x]", "\"quoted\"", "\"\""},
      {"Software\\安装", "名称", "值 with 中文"},
      {"Software\\Back", "a\\b", "trailing backslash\\"},
      {"Software\\Lines", "multi\nline", "line1\r\nline2\n"},
      {"Software\\Ctl", "tab\there", std::string("nul\0inside\x01\x7F", 12)},
      {"Software\\Bytes", "gbk", "\xD6\xD0\xCE\xC4 \xFF"},
      {"", "root value", "at the root"},
      {"Software\\Default", "", "default"},
      {"Software\\At", "@", "a value named @"},
      {"Software\\Spaces ", " lead", " padded "},
      {"Software\\Semi", ";not a comment", "; neither"},
  };
  RegDocument document;
  for (const auto& c : cases) document.SetValue(c.key, c.name, c.data);
  const std::string text = FormatRegText(document);
  const auto parsed = ParseRegText(text);
  ASSERT_TRUE(parsed.has_value()) << text;
  for (const auto& c : cases) {
    const std::string* data = parsed->FindValue(c.key, c.name);
    ASSERT_NE(data, nullptr) << c.key << " / " << c.name;
    EXPECT_EQ(*data, c.data) << c.key << " / " << c.name;
  }
  // Formatting the parsed document again must give the same bytes, which also proves that the
  // order of keys and values is kept.
  EXPECT_EQ(FormatRegText(*parsed), text);
}

TEST(RegSyntaxTest, AcceptsWhatEditorsLeave) {
  // Covers a byte order mark, CRLF endings, a comment, blanks around tokens, a root name in lower
  // case and a last line without a newline.
  const auto parsed = ParseRegText(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment\r\n"
      "[hkey_current_user\\Software\\X]  \r\n"
      "  \"a\" = \"1\"\r\n"
      "\"A\"=\"2\"\r\n"
      "[HKEY_CURRENT_USER\\software\\x]\r\n"
      "\"b\"=\"3\"");
  ASSERT_TRUE(parsed.has_value());
  ASSERT_NE(parsed->FindValue("SOFTWARE\\X", "a"), nullptr);
  EXPECT_EQ(*parsed->FindValue("SOFTWARE\\X", "a"), "2");  // a later line wins, names ignore case
  EXPECT_EQ(*parsed->FindValue("Software\\X", "b"), "3");  // both sections are one key
  EXPECT_EQ(parsed->keys().size(), 1u);
  // Empty text is an empty document, although any other text needs the header line.
  EXPECT_TRUE(ParseRegText("").has_value());
}

TEST(RegSyntaxTest, RejectsWhatItCannotRepresent) {
  const std::string header = "Windows Registry Editor Version 5.00\n";
  // Apart from the first two rows and the last, each text has a correct header and one fault, so
  // the header check cannot hide the one under test. Key deletions and dword values are normal in
  // regedit files but have no place in a RegDocument. The ELF literal is split because the E would
  // otherwise be read as another hex digit of \x7F.
  const std::pair<const char*, std::string> cases[] = {
      {"no header", "[HKEY_CURRENT_USER\\A]\n"},
      {"utf16 export", std::string("\xFF\xFEW\0i\0n\0", 8)},
      {"value before any key", header + "\"a\"=\"b\"\n"},
      {"other root", header + "[HKEY_LOCAL_MACHINE\\A]\n"},
      {"root prefix only", header + "[HKEY_CURRENT_USERX]\n"},
      {"empty component", header + "[HKEY_CURRENT_USER\\A\\\\B]\n"},
      {"key deletion", header + "[-HKEY_CURRENT_USER\\A]\n"},
      {"unterminated section", header + "[HKEY_CURRENT_USER\\A\n"},
      {"dword value", header + "[HKEY_CURRENT_USER\\A]\n\"a\"=dword:00000001\n"},
      {"unterminated string", header + "[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\n"},
      {"unknown escape", header + "[HKEY_CURRENT_USER\\A]\n\"a\"=\"\\q\"\n"},
      {"short hex escape", header + "[HKEY_CURRENT_USER\\A]\n\"a\"=\"\\x4\"\n"},
      {"text after value", header + "[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\" x\n"},
      {"not utf8", header + "[HKEY_CURRENT_USER\\A]\n\"a\"=\"\xD6\xD0\"\n"},
      {"garbage", "\x7F" "ELF\x02\x01\x01"},
  };
  for (const auto& [label, text] : cases) EXPECT_FALSE(ParseRegText(text).has_value()) << label;
}

TEST(RegSyntaxTest, KeyPathRules) {
  EXPECT_TRUE(platform::IsValidKeyPath("Software\\TWLPRQ"));
  // The empty path names the root key itself. Elsewhere an empty component is invalid, which rules
  // out a leading, trailing or doubled backslash.
  EXPECT_TRUE(platform::IsValidKeyPath(""));
  EXPECT_TRUE(platform::IsValidKeyPath("Software\\安装]"));
  EXPECT_FALSE(platform::IsValidKeyPath("\\Software"));
  EXPECT_FALSE(platform::IsValidKeyPath("Software\\"));
  EXPECT_FALSE(platform::IsValidKeyPath("Software\\\\X"));
  EXPECT_FALSE(platform::IsValidKeyPath("Soft\nware"));
  EXPECT_FALSE(platform::IsValidKeyPath("\xD6\xD0"));
}

}  // namespace
