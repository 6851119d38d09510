/*
 * Runs three converters over tables of byte strings: UTF-8 to GBK, GBK to UTF-8, and the clean-up
 * of UTF-8. CodecCase is shared by the three suites, and its label becomes the test's name through
 * CaseName. What cannot be converted turns into "?" on the GBK side and U+FFFD on the UTF-8 side.
 * Two plain tests add a round trip and conversions from several threads at once.
 */
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::GbkToUtf8;
using platform::SanitizeUtf8;
using platform::Utf8ToGbk;

const std::string kFffd = "\xEF\xBF\xBD";

struct CodecCase {
  const char* label;
  std::string input;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CodecCase. Failures then show the label instead of the raw bytes of the struct.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.label; }

std::string CaseName(const ::testing::TestParamInfo<CodecCase>& info) {
  std::string name;
  // Test names may hold only letters, digits and underscores: "invalid utf8 byte" becomes
  // "invalid_utf8_byte". Labels in one suite must still differ after this. The cast matters
  // because isalnum is undefined for negative char values.
  for (const char c : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class Utf8ToGbkTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(Utf8ToGbkTest, Converts) { EXPECT_EQ(Utf8ToGbk(GetParam().input), GetParam().expected); }

// One "?" stands for a whole character, not for a byte: the four bytes of the emoji give "a?b".
// Literals such as "\xFF" "b" are split because a hex escape would otherwise take the b as another
// digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToGbkTest,
    ::testing::Values(CodecCase{"ascii", "installer_1001_abc", "installer_1001_abc"},
                      CodecCase{"chinese", "中文", "\xD6\xD0\xCE\xC4"},
                      CodecCase{"mixed", "Setup_安装_x", "Setup_\xB0\xB2\xD7\xB0_x"},
                      CodecCase{"emoji is one question mark", "a\xF0\x9F\x98\x80" "b", "a?b"},
                      CodecCase{"thai has no GBK form", "\xE0\xB8\x81", "?"},
                      CodecCase{"invalid utf8 byte", "a\xFF" "b", "a?b"},
                      CodecCase{"truncated sequence at the end", "a\xE4\xB8", "a?"},
                      CodecCase{"empty", "", ""}),
    CaseName);

class GbkToUtf8Test : public ::testing::TestWithParam<CodecCase> {};

TEST_P(GbkToUtf8Test, Converts) { EXPECT_EQ(GbkToUtf8(GetParam().input), GetParam().expected); }

// A bad lead byte is replaced alone, so "\xFF" followed by "abc" keeps all three letters.
INSTANTIATE_TEST_SUITE_P(Cases, GbkToUtf8Test,
                         ::testing::Values(CodecCase{"ascii", "abc", "abc"},
                                           CodecCase{"chinese", "\xD6\xD0\xCE\xC4", "中文"},
                                           CodecCase{"invalid lead keeps following ascii", "\xFF" "abc", kFffd + "abc"},
                                           CodecCase{"lead byte cut off", "a\xD6", "a" + kFffd},
                                           CodecCase{"empty", "", ""}),
                         CaseName);

TEST(TextCodecTest, ChineseRoundTripsThroughGbk) {
  const std::string text = "选择要安装的文件夹";
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk(text)), text);
}

class SanitizeUtf8Test : public ::testing::TestWithParam<CodecCase> {};

TEST_P(SanitizeUtf8Test, Sanitizes) { EXPECT_EQ(SanitizeUtf8(GetParam().input), GetParam().expected); }

// The zero-byte case passes a length of 7, since without it the string would end at "abc" before
// the converter saw it. E4 B8 is a sound start of a character and gives one replacement, while ED
// cannot be followed by A0, so ED A0 80 gives three.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeUtf8Test,
    ::testing::Values(CodecCase{"valid text unchanged", "Vantoria 安装 \xF0\x9F\x98\x80", "Vantoria 安装 \xF0\x9F\x98\x80"},
                      CodecCase{"stops at zero byte", std::string("abc\0def", 7), "abc"},
                      CodecCase{"lone continuation", "a\x80" "b", "a" + kFffd + "b"},
                      CodecCase{"bad second byte keeps it", "\xC3(", kFffd + "("},
                      CodecCase{"truncated three-byte is one replacement", "\xE4\xB8" "x", kFffd + "x"},
                      CodecCase{"overlong slash", "\xC0\xAF", kFffd + kFffd},
                      CodecCase{"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                      CodecCase{"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
                      CodecCase{"truncated at end", "ok\xF0\x9F\x98", "ok" + kFffd},
                      CodecCase{"gbk bytes", "\xD6\xD0\xCE\xC4", kFffd + kFffd + kFffd + kFffd}),
    CaseName);

TEST(TextCodecTest, ConcurrentConversionsDoNotInterfere) {
  const std::string text = "选择要安装的文件夹 Vantoria";
  const std::string gbk = Utf8ToGbk(text);
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread can count in its own slot
  // without a lock.
  std::vector<int> failures(4, 0);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    // The index is captured by value because the loop changes t while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (Utf8ToGbk(text) != gbk || GbkToUtf8(gbk) != text) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
