#include "zip/entry_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zip {
namespace {

struct NameCase {
  std::string stored;
  std::string expected;
};

class EntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, IsMadeSafeByTheFourRules) {
  auto name = MakeEntryName(GetParam().stored);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EntryNameTest,
    ::testing::Values(NameCase{"plain.txt", "plain.txt"}, NameCase{"sub/dir\\file.txt", "sub/dir\\file.txt"},
                      NameCase{"..\\outside.dll", "outside.dll"}, NameCase{"../outside.dll", "outside.dll"},
                      NameCase{"C:\\outside.dll", "outside.dll"}, NameCase{"\\outside.dll", "outside.dll"},
                      NameCase{"/outside.dll", "outside.dll"}, NameCase{"a/../../b.txt", "b.txt"},
                      NameCase{"C:/../../x", "x"}, NameCase{"//server/share/f", "server/share/f"},
                      NameCase{"a\\..\\b/../c", "c"}, NameCase{"x/..\\y", "y"}, NameCase{"x\\../y", "y"},
                      NameCase{"../../../etc/passwd", "etc/passwd"}, NameCase{"sub/", "sub/"},
                      // the drive rule looks at the second character, not the second byte
                      NameCase{"\xC3\xA9:evil", "evil"},
                      NameCase{"\xE4\xB8\xAD\xE6\x96\x87.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
                      // ill-formed bytes become U+FFFD, one per maximal ill-formed part
                      NameCase{"a\xFF" "b", "a\xEF\xBF\xBD" "b"}, NameCase{"a\xE4\xB8" "b", "a\xEF\xBF\xBD" "b"},
                      NameCase{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      NameCase{std::string("cut\0rest", 8), "cut"},
                      // what the rules leave alone (a trailing "..") is refused later, at write time
                      NameCase{"a/..", "a/.."}));

TEST(EntryNameLimits, StoredNamesOf260BytesOrMoreAreRefused) {
  EXPECT_TRUE(MakeEntryName(std::string(259, 'a')).has_value());
  EXPECT_FALSE(MakeEntryName(std::string(260, 'a')).has_value());
  EXPECT_FALSE(MakeEntryName(std::string(70000, 'a')).has_value());
}

}  // namespace
}  // namespace zip
