/*
 * Checks that case folding and the comparisons built on it touch only the letters A to Z and leave
 * other bytes, such as those of UTF-8 letters, as they are.
 */
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiLower, OnlyCapitalsAToZChange) {
  EXPECT_EQ(platform::AsciiLower("Setup_CH01_AbC"), "setup_ch01_abc");
  EXPECT_EQ(platform::AsciiLower("ÄÖ渠道Z"), "ÄÖ渠道z");
  EXPECT_EQ(platform::AsciiLower("@[`{"), "@[`{");  // the neighbours of A-Z and a-z
  EXPECT_EQ(platform::AsciiLower(""), "");
}

TEST(AsciiLower, ComparisonsIgnoreOnlyAsciiCase) {
  EXPECT_TRUE(platform::EqualsIgnoreAsciiCase("Software\\TWLPRQ", "SOFTWARE\\twlprq"));
  EXPECT_FALSE(platform::EqualsIgnoreAsciiCase("Ä", "ä"));
  EXPECT_TRUE(platform::StartsWithIgnoreAsciiCase("HKEY_CURRENT_USER\\x", "hkey_current_user"));
  // A text shorter than the prefix is no match, even where its letters agree.
  EXPECT_FALSE(platform::StartsWithIgnoreAsciiCase("HKEY", "hkey_current_user"));
}

}  // namespace
