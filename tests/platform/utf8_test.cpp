/*
 * Checks platform::DecodeUtf8 on sound and broken bytes, then platform::AppendUtf8 by feeding it
 * what the decoder reads. DecodeUtf8 returns one character and moves pos past the bytes it used.
 * The loops therefore have no increment of their own and end only because each call moves forward.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DecodeCase {
  const char* label;
  std::string bytes;
  std::u32string characters;
};

// What a decoder must give: each well-formed character once, one U+FFFD for each maximal
// ill-formed subpart, and never a swallowed character after a broken one.
TEST(DecodeUtf8, GivesCharactersAndOneReplacementPerIllFormedSubpart) {
  // E4 B8 before a slash is one cut-off character, so it gives one U+FFFD and the slash survives.
  // C0 can never begin a character, so C0 AF gives two.
  const DecodeCase cases[] = {
      {"ascii", "a/b", U"a/b"},
      {"two three and four bytes", "\xC3\xA9\xE5\xAE\x89\xF0\x9F\x98\x80", U"\u00E9\u5B89\U0001F600"},
      {"largest values of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", U"\u007F\u07FF\uFFFF\U0010FFFF"},
      {"lone continuation", "a\x80" "b", U"a\uFFFDb"},
      {"truncated three-byte keeps the next character", "\xE4\xB8/", U"\uFFFD/"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at end", "ok\xF0\x9F\x98", U"ok\uFFFD"},
      {"invalid lead bytes", "\xFE\xFF", U"\uFFFD\uFFFD"},
  };
  for (const DecodeCase& c : cases) {
    std::u32string decoded;
    for (std::size_t pos = 0; pos < c.bytes.size();) decoded.push_back(platform::DecodeUtf8(c.bytes, pos));
    EXPECT_EQ(decoded, c.characters) << c.label;
  }
}

TEST(AppendUtf8, EncodesWhatDecodeUtf8Reads) {
  // Covers lengths of one to four bytes, with the largest values of two, three and four. The text
  // must be well-formed, because broken bytes would come back as U+FFFD and not match.
  const std::string text = "a\xC3\xA9\xE5\xAE\x89\xF0\x9F\x98\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF";
  std::string encoded;
  for (std::size_t pos = 0; pos < text.size();) platform::AppendUtf8(encoded, platform::DecodeUtf8(text, pos));
  EXPECT_EQ(encoded, text);

  // Ties the two constants together: the code point must encode to exactly the replacement string.
  std::string replacement;
  platform::AppendUtf8(replacement, platform::kReplacementCodePoint);
  EXPECT_EQ(replacement, platform::kReplacementCharacter);
}

}  // namespace
