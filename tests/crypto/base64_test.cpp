#include "crypto/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(DecodeBase64Test, AcceptsOnlyTheOneCanonicalSpelling) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"TWFu", std::string("Man")},
      {"TWE=", std::string("Ma")},
      {"TQ==", std::string("M")},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"AAAA", std::string(3, '\0')},
      {"TWF", std::nullopt},        // not a multiple of four
      {"TQ", std::nullopt},         // padding left out
      {"TR==", std::nullopt},       // bits hidden by the padding are set
      {"TWF=", std::nullopt},
      {"T===", std::nullopt},
      {"TQ==TWFu", std::nullopt},   // padding in the middle
      {"TW=u", std::nullopt},
      {"TW u", std::nullopt},       // whitespace
      {"TWFu\n", std::nullopt},
      {"TW-_", std::nullopt},       // the URL alphabet
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crypto::DecodeBase64(c.text), c.bytes) << '"' << c.text << '"';
  }
}

}  // namespace
