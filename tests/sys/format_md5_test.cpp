#include <gtest/gtest.h>

#include <string>

#include "sys/format.h"
#include "sys/md5.h"

namespace {

TEST(FormatText, FormatsShortAndLongTextsWhole) {
  EXPECT_EQ(sys::FormatText("%s%s.zip", "/tmp/", "Corvandel"), "/tmp/Corvandel.zip");
  // Longer than the first buffer: the buffer grows instead of cutting the text.
  const std::string long_text(5000, 'x');
  EXPECT_EQ(sys::FormatText("%s!", long_text.c_str()), long_text + "!");
  EXPECT_EQ(sys::FormatText("%d", -5), "-5");
}

TEST(FormatText, TooLongGivesEmptyText) {
  const std::string huge(20'000'000, 'y');
  // Two copies need more than 33,554,432 characters.
  EXPECT_EQ(sys::FormatText("%s%s", huge.c_str(), huge.c_str()), "");
  // The largest buffer holds 33,554,431 characters and the terminating NUL.
  const std::string edge(33'554'431, 'z');
  EXPECT_EQ(sys::FormatText("%s", edge.c_str()).size(), edge.size());
  EXPECT_EQ(sys::FormatText("%s!", edge.c_str()), "");
}

TEST(Md5Hex, MatchesRfc1321TestSuite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(sys::Md5Hex(input), digest) << input;
}

}  // namespace
