// The licence agreement as linked into the program.

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "resources/embedded.h"
#include "tests/resources/skin_fixture.h"

namespace resources_test {
namespace {

TEST(LicenceText, IsUtf8WithoutByteOrderMarkOrZeroBytes) {
  const std::string_view text = AsText(resources::LicenceText());
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
  // The window converts the text up to its first zero byte; one inside would cut it short.
  EXPECT_EQ(text.find('\0'), std::string_view::npos);
  EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
}

TEST(LicenceText, UsesCrLfLineBreaksOnlyAndNoneAfterTheLastLine) {
  const std::string_view text = AsText(resources::LicenceText());
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      ASSERT_LT(i + 1, text.size()) << "carriage return at the end";
      EXPECT_EQ(text[i + 1], '\n') << "lone carriage return at byte " << i;
      ++breaks;
    } else if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
    }
  }
  EXPECT_EQ(breaks, 51u);
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
}

TEST(LicenceText, IsAChineseAgreementOfAboutThreeThousandFourHundredCharacters) {
  const std::string_view text = AsText(resources::LicenceText());
  const glong characters = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
  EXPECT_GE(characters, 3200);
  EXPECT_LE(characters, 3600);
  EXPECT_NE(text.find("Vantoria"), std::string_view::npos);
  EXPECT_NE(text.find("许可"), std::string_view::npos);
  // Mostly Chinese: most characters take three bytes in UTF-8.
  EXPECT_GT(static_cast<double>(text.size()) / static_cast<double>(characters), 2.5);
}

}  // namespace
}  // namespace resources_test
