#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/text.h"

namespace {

struct SplitCase {
  const char* text;
  std::vector<std::string> pieces;
};

TEST(SplitText, FollowsTheInstallerRules) {
  const SplitCase cases[] = {
      {"installer_1001_abc", {"installer", "1001", "abc"}},
      {"installer", {"installer"}},
      {"installer_1001_", {"installer", "1001"}},
      {"installer__abc", {"installer", "", "abc"}},
      {"_lead", {"", "lead"}},
      {"a__", {"a", ""}},
      {"_", {""}},
      {"", {""}},
      {"安装_渠道_编号", {"安装", "渠道", "编号"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(sys::SplitText(c.text, "_"), c.pieces) << c.text;
  }
}

TEST(AnsiConversion, ChineseRoundTripsThroughCodePage936) {
  const std::string text = "柯凡德尔 Vantoria 安装程序";
  const std::string ansi = sys::ToAnsi(text);
  EXPECT_EQ(ansi.substr(0, 2), "\xbf\xc2");  // 柯 in code page 936
  EXPECT_EQ(sys::FromAnsi(ansi), text);
  EXPECT_EQ(sys::ToAnsi("plain ascii"), "plain ascii");
}

TEST(Utf8ToWide, InvalidBytesBecomeReplacementAndZeroEnds) {
  EXPECT_EQ(sys::Utf8ToWide("ok 许可"), "ok 许可");
  EXPECT_EQ(sys::Utf8ToWide(std::string("a\xff" "b")), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(sys::Utf8ToWide(std::string("before\0after", 12)), "before");
  EXPECT_EQ(sys::Utf8ToWide(""), "");
}

TEST(AsciiLower, OnlyCapitalsAToZChange) {
  EXPECT_EQ(sys::AsciiLower("Setup_CH01_AbC"), "setup_ch01_abc");
  EXPECT_EQ(sys::AsciiLower("ÄÖ渠道Z"), "ÄÖ渠道z");
}

}  // namespace
