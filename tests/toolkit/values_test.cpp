/*
 * Checks the functions that turn attribute strings of a layout into typed values, and those that
 * tidy skin paths. Boxes and images are read leniently, with bad pieces zeroed, clamped or
 * dropped, while pairs, lengths and colours that do not parse come back empty. No window or
 * toolkit is started, so each test stands alone.
 */
#include <gtest/gtest.h>

#include "toolkit/markup/global_resources.h"
#include "toolkit/markup/values.h"
#include "toolkit/skin/skin_path.h"

namespace toolkit {
namespace {

TEST(BoxValue, MissingTrailingNumbersAreZero) {
  struct Case {
    const char* text;
    Insets expected;
  } cases[] = {
      {"10", {10, 0, 0, 0}},          // a left margin only
      {"0,82", {0, 82, 0, 0}},        // top 82, nothing else
      {"15,10", {15, 10, 0, 0}},
      {"18,10,0", {18, 10, 0, 0}},
      {"55,280,55,0", {55, 280, 55, 0}},
      {"1,2,3,4,5", {1, 2, 3, 4}},    // a fifth number is not part of a box
      {"", {0, 0, 0, 0}},
      {" 6 , 2 ,6,2", {6, 2, 6, 2}},
      {"a,5", {0, 5, 0, 0}},          // a piece that is no number counts as 0
      {"-3,4", {-3, 4, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBox(c.text), c.expected) << c.text;
}

// Unlike a box, a pair has no default for a missing or unreadable part: the whole result is empty.
TEST(PairValue, NeedsTwoNumbers) {
  EXPECT_EQ(ParsePair("600,400"), std::make_pair(600, 400));
  EXPECT_EQ(ParsePair("2,2"), std::make_pair(2, 2));
  EXPECT_FALSE(ParsePair("600"));
  EXPECT_FALSE(ParsePair("x,1"));
}

TEST(LengthValue, NumberStretchAuto) {
  EXPECT_EQ(ParseLength("219"), Length::Fixed(219));
  EXPECT_EQ(ParseLength("stretch"), Length::Stretch());
  EXPECT_EQ(ParseLength("auto"), Length::Auto());
  // Case matters, and neither a negative number nor a trailing unit is accepted.
  EXPECT_FALSE(ParseLength("Stretch"));
  EXPECT_FALSE(ParseLength("-5"));
  EXPECT_FALSE(ParseLength("12px"));
  // Too large for an int: rejected, not wrapped or cut to a maximum.
  EXPECT_FALSE(ParseLength("99999999999999999999"));
}

TEST(ColourValue, HexAlphaFirstOrGlobalName) {
  GlobalResources globals;
  globals.AddColour("darkcolor", 0xff333333);
  struct Case {
    const char* text;
    std::optional<Argb> expected;
  } cases[] = {
      {"#ffffffff", 0xffffffff}, {"#FF3083FE", 0xff3083fe}, {"#00000000", 0x00000000},
      {"darkcolor", 0xff333333}, {"nosuchcolour", std::nullopt}, {"#fff", std::nullopt},
      {"#ffffff", std::nullopt},  {"#gg000000", std::nullopt},   {"#ff0000001", std::nullopt},
  };
  // Needs '#' with exactly eight hex digits, or a known name. #00000000 is a valid, fully
  // transparent colour and differs from no colour at all.
  for (const Case& c : cases) EXPECT_EQ(ParseColour(c.text, &globals), c.expected) << c.text;
}

TEST(FlagValue, OnlyTrueIsTrue) {
  EXPECT_TRUE(ParseFlag("true"));
  for (const char* no : {"false", "TRUE", "1", "yes", ""}) EXPECT_FALSE(ParseFlag(no)) << no;
}

TEST(ImageValue, BareNameAndKeyValueList) {
  EXPECT_EQ(ParseImage("bg.png").file, "bg.png");

  const ImageSpec full = ParseImage(
      "file='bt1.png' dest='57,1,70,14' source='0,13,13,26' corner='5,5,5,5' fade='128' xtiled='true' "
      "ytiled='false' destscale='false'");
  EXPECT_EQ(full.file, "bt1.png");
  // Rectangles are written as edges (left, top, right, bottom): 57,1,70,14 is 13 wide and 13 high.
  EXPECT_EQ(full.dest, (Rect{57, 1, 70, 14}));
  EXPECT_EQ(full.source, (Rect{0, 13, 13, 26}));
  EXPECT_EQ(full.corner, (Insets{5, 5, 5, 5}));
  EXPECT_EQ(full.fade, 128);
  EXPECT_TRUE(full.xTiled);
  EXPECT_FALSE(full.yTiled);
  EXPECT_FALSE(full.destScale);
}

TEST(ImageValue, ReadingStopsAtAValueWithoutClosingQuote) {
  // The error notice's button images are written this way: the corner is never applied.
  const ImageSpec spec = ParseImage("file='bt3.png' source='0,0,94,38' corner='5,5,5,5");
  EXPECT_EQ(spec.file, "bt3.png");
  EXPECT_EQ(spec.source, (Rect{0, 0, 94, 38}));
  EXPECT_EQ(spec.corner, (Insets{}));

  const ImageSpec stopped = ParseImage("file='a.png' source='1,2,3,4 dest='0,0,5,5'");
  // The source value runs to the next quote, the one that opens dest's value: "1,2,3,4 dest=".
  EXPECT_EQ(stopped.file, "a.png");
  // The quote that opens dest's value has already been used up as the end of source, so dest is
  // never set.
  EXPECT_FALSE(stopped.dest.has_value());
}

TEST(ImageValue, UnknownKeysAndFadeRange) {
  const ImageSpec spec = ParseImage("file='x.png' glow='3' fade='999'");
  EXPECT_EQ(spec.file, "x.png");
  // Fade is clamped to 0..255, and the unknown key before it is skipped without ending the
  // reading.
  EXPECT_EQ(spec.fade, 255);
  EXPECT_EQ(ParseImage("file='x.png' fade='-4'").fade, 0);
}

TEST(SkinPath, Normalisation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"themes/default/qmvt/../public/vscrollbar/thumb_normal.png", "themes/default/public/vscrollbar/thumb_normal.png"},
      {"themes\\default\\qmvt\\..\\public\\vscrollbar\\thumb_normal.png",
       "themes/default/public/vscrollbar/thumb_normal.png"},
      {"themes/default//qmvt/./bg.png", "themes/default/qmvt/bg.png"},
      {"themes\\default\\", "themes/default/"},
      {"a/b/../../c", "c"},
      {"../x", "../x"},
      {"a/../../x", "../x"},
      {"./a", "a"},
      {"", ""},
  };
  // A '..' removes the segment before it and stays when there is none: in a/../../x the first
  // removes a and the second remains, giving ../x.
  for (const Case& c : cases) EXPECT_EQ(NormalizeSkinPath(c.in), c.out) << c.in;
  // The folder may come with or without its trailing slash, and the second part may use
  // backslashes.
  EXPECT_EQ(JoinSkinPath("themes/default/qmvt/", "../public/bk/bk_shadow.png"), "themes/default/public/bk/bk_shadow.png");
  EXPECT_EQ(JoinSkinPath("themes/default/qmvt", "..\\public\\bk\\bk_shadow.png"), "themes/default/public/bk/bk_shadow.png");
  EXPECT_FALSE(StaysInsideRoot("../etc/passwd"));
  // Here ..b is an ordinary name; a segment must be exactly two dots to climb.
  EXPECT_TRUE(StaysInsideRoot("a/..b"));
}

}  // namespace
}  // namespace toolkit
