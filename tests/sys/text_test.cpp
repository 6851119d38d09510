/*
 * Checks how text is split at a separator, converted between UTF-8 and code page 936, and cleaned
 * of invalid UTF-8. Each conversion has a table of labelled inputs and expected bytes that runs
 * through one parameterized test, while plain tests cover splitting, round trips and use from
 * several threads.
 */
#include "sys/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

struct SplitCase {
  const char* text;
  std::vector<std::string> pieces;
};

// One separator at the end adds no piece, but leading and doubled ones leave empty pieces: "a__"
// gives "a" and "", not three pieces. Empty text still gives one empty piece.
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
  // The literal is broken after \xff because a hex escape takes in every hex digit that follows,
  // and 'b' is one.
  EXPECT_EQ(sys::Utf8ToWide(std::string("a\xff" "b")), "a\xEF\xBF\xBD" "b");
  // The explicit length keeps the zero byte in the input: 6 letters, the zero and 5 more make 12.
  EXPECT_EQ(sys::Utf8ToWide(std::string("before\0after", 12)), "before");
  EXPECT_EQ(sys::Utf8ToWide(""), "");
}

// The texts are std::string so that a case can hold a zero byte in the middle.
struct CodecCase {
  const char* label;
  std::string input;
  std::string expected;
};

// googletest finds this by argument lookup and prints the label in place of the raw bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.label; }

// googletest accepts only letters, digits and underscores in these names. Labels within one suite
// must stay distinct after the mapping: "a b" and "a-b" would both become "a_b".
std::string CaseName(const ::testing::TestParamInfo<CodecCase>& info) {
  std::string name;
  for (const char c : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class ToAnsiTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ToAnsiTest, Converts) { EXPECT_EQ(sys::ToAnsi(GetParam().input), GetParam().expected); }

// What the code page cannot hold becomes one '?' per character, not per byte: the four-byte emoji
// gives a single one, and so does the two-byte stump E4 B8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToAnsiTest,
    ::testing::Values(CodecCase{"ascii", "installer_1001_abc", "installer_1001_abc"},
                      CodecCase{"chinese", "中文", "\xD6\xD0\xCE\xC4"},
                      CodecCase{"mixed", "Setup_安装_x", "Setup_\xB0\xB2\xD7\xB0_x"},
                      CodecCase{"emoji is one question mark", "a\xF0\x9F\x98\x80" "b", "a?b"},
                      CodecCase{"thai has no GBK form", "\xE0\xB8\x81", "?"},
                      CodecCase{"invalid utf8 byte", "a\xFF" "b", "a?b"},
                      CodecCase{"truncated sequence at the end", "a\xE4\xB8", "a?"},
                      CodecCase{"empty", "", ""}),
    CaseName);

class FromAnsiTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(FromAnsiTest, Converts) { EXPECT_EQ(sys::FromAnsi(GetParam().input), GetParam().expected); }

// A bad byte costs only itself: after FF the letters "abc" survive, and a lead byte with nothing
// after it becomes one replacement.
INSTANTIATE_TEST_SUITE_P(Cases, FromAnsiTest,
                         ::testing::Values(CodecCase{"ascii", "abc", "abc"},
                                           CodecCase{"chinese", "\xD6\xD0\xCE\xC4", "中文"},
                                           CodecCase{"invalid lead keeps following ascii", "\xFF" "abc", kFffd + "abc"},
                                           CodecCase{"lead byte cut off", "a\xD6", "a" + kFffd},
                                           CodecCase{"empty", "", ""}),
                         CaseName);

TEST(AnsiConversion, ChineseRoundTripsThroughGbk) {
  const std::string text = "选择要安装的文件夹";
  EXPECT_EQ(sys::FromAnsi(sys::ToAnsi(text)), text);
}

class Utf8ToWideTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(Utf8ToWideTest, GivesValidUtf8) { EXPECT_EQ(sys::Utf8ToWide(GetParam().input), GetParam().expected); }

// A cut-off but so far valid sequence is replaced as a whole, so E4 B8 before 'x' gives one
// replacement. Where the second byte can never follow the first, as in ED A0 80, each byte gets
// its own, here three.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToWideTest,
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

TEST(AnsiConversion, ConcurrentConversionsDoNotInterfere) {
  const std::string text = "选择要安装的文件夹 Vantoria";
  const std::string gbk = sys::ToAnsi(text);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    // The index is captured by value because the loop goes on changing it. Each thread counts only
    // in its own element and the vector is never resized, so no lock is needed.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (sys::ToAnsi(text) != gbk || sys::FromAnsi(gbk) != text) ++failures[t];
      }
    });
  }
  // Joining comes before the counts are read; destroying a thread that is still joinable would
  // also end the process.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
