// The skin archive as linked into the program: its entries, their form and the pictures' sizes.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "resources/embedded.h"
#include "tests/resources/skin_fixture.h"
#include "tests/support/run_tool.h"

namespace resources_test {
namespace {

struct PictureCase {
  const char* entry;
  int width;
  int height;
};

// Every picture the skin carries, at the size its layouts and state strips are cut for.
constexpr PictureCase kPictures[] = {
    {"themes/default/qmvt/bg.png", 600, 400},
    {"themes/default/qmvt/bg2.png", 600, 400},
    {"themes/default/qmvt/bg4.png", 600, 400},
    {"themes/default/qmvt/bt1.png", 13, 39},
    {"themes/default/qmvt/bt2.png", 219, 192},
    {"themes/default/qmvt/bt3.png", 94, 114},
    {"themes/default/qmvt/bt4.png", 78, 90},
    {"themes/default/qmvt/common_choose.png", 16, 32},
    {"themes/default/qmvt/guanbi.png", 10, 20},
    {"themes/default/qmvt/guanbi2.png", 10, 20},
    {"themes/default/qmvt/logo.png", 24, 24},
    {"themes/default/qmvt/Pb_Bkg_Green.png", 76, 12},
    {"themes/default/qmvt/Pb_Green.png", 76, 12},
    {"themes/default/qmvt/shadow.png", 150, 150},
    {"themes/default/qmvt/tishi.png", 36, 36},
    {"themes/default/qmvt/xk1.png", 348, 108},
    {"themes/default/public/bk/bk_shadow.png", 68, 68},
    {"themes/default/public/bk/bg_image_mask.png", 500, 130},
    {"themes/default/public/vscrollbar/thumb_normal.png", 14, 54},
    {"themes/default/public/vscrollbar/thumb_hovered.png", 14, 54},
    {"themes/default/public/vscrollbar/bk_normal.png", 14, 50},
    {"themes/default/public/vscrollbar/bk_hovered.png", 14, 54},
    {"themes/default/public/hscrollbar/thumb_normal.png", 54, 14},
    {"themes/default/public/hscrollbar/thumb_hovered.png", 54, 14},
    {"themes/default/public/hscrollbar/bk_normal.png", 50, 14},
    {"themes/default/public/hscrollbar/bk_hovered.png", 54, 14},
};

constexpr const char* kLayouts[] = {
    "themes/default/global.xml",
    "themes/default/qmvt/controls.xml",
    "themes/default/qmvt/popwnd.xml",
    "lang/zh_CN/gdstrings.ini",
    "lang/en_US/gdstrings.ini",
};

std::uint32_t Alpha(std::uint32_t pixel) { return pixel >> 24; }

// "name@2x.png": the twin of a picture drawn at twice the density for displays at scale 2.
std::string DenseTwin(const std::string& entry) { return entry.substr(0, entry.rfind('.')) + "@2x.png"; }

TEST_F(SkinArchiveTest, HoldsEveryPictureAtItsExactSizeAndItsTwinAtTwice) {
  for (const PictureCase& c : kPictures) {
    for (int ratio : {1, 2}) {
      const std::string entry = ratio == 1 ? std::string(c.entry) : DenseTwin(c.entry);
      SCOPED_TRACE(entry);
      const std::optional<PictureSize> size = PngSize(Entry(entry));
      ASSERT_TRUE(size.has_value()) << "not a readable PNG";
      EXPECT_EQ(size->width, c.width * ratio);
      EXPECT_EQ(size->height, c.height * ratio);
    }
  }
}

TEST_F(SkinArchiveTest, HoldsExactlyTheSkinAndAFolderEntryForEveryFolder) {
  const std::vector<std::string> names = EntryNames();
  const std::set<std::string> present(names.begin(), names.end());
  EXPECT_EQ(present.size(), names.size()) << "an entry name repeats";

  std::set<std::string> expected;
  for (const PictureCase& c : kPictures) {
    expected.insert(c.entry);
    expected.insert(DenseTwin(c.entry));
  }
  for (const char* layout : kLayouts) expected.insert(layout);
  for (const char* folder : {"themes/", "themes/default/", "themes/default/qmvt/", "themes/default/public/",
                             "themes/default/public/bk/", "themes/default/public/vscrollbar/",
                             "themes/default/public/hscrollbar/", "lang/", "lang/zh_CN/", "lang/en_US/"})
    expected.insert(folder);
  EXPECT_EQ(present, expected);

  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find('\\'), std::string::npos);
    EXPECT_NE(name.front(), '/');
    // A folder's entry comes before anything inside it, so a reader meets folders first.
    const std::string trimmed = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string parent = trimmed.substr(0, slash + 1);
    const auto where = std::find(names.begin(), names.end(), parent);
    ASSERT_NE(where, names.end()) << "no entry for its folder " << parent;
    EXPECT_LT(static_cast<std::size_t>(where - names.begin()), i);
  }
}

// zipinfo describes every central-directory record; each must be stored or deflated, not
// encrypted, and carry the NTFS time field that the installer's reader takes file times from.
TEST_F(SkinArchiveTest, EntriesAreStoredOrDeflatedUnencryptedWithNtfsTimes) {
  const testsupport::ToolRun raw = testsupport::RunTool({"zipinfo", "-v", archive_.string()});
  ASSERT_EQ(raw.exitCode, 0);
  // zipinfo aligns its values with runs of spaces; fold them so the phrases can be matched.
  const std::optional<std::string> report = std::regex_replace(raw.output, std::regex(" +"), " ");
  const std::size_t entries = EntryNames().size();
  auto count = [&](const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = report->find(needle); at != std::string::npos; at = report->find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("compression method:"), entries);
  EXPECT_EQ(count("compression method: none (stored)") + count("compression method: deflated"), entries);
  EXPECT_EQ(count("file security status: not encrypted"), entries);
  EXPECT_EQ(count("subfield with ID 0x000a"), entries);
  EXPECT_EQ(testsupport::RunTool({"unzip", "-tq", archive_.string()}).exitCode, 0) << "unzip finds damaged entries";
}

// Packing the same tree again gives the same bytes, so the program's build is reproducible and
// the linked archive is exactly what the packer makes of the tree.
TEST_F(SkinArchiveTest, PackingIsReproducible) {
  std::vector<std::string> argv = {VT_TEST_PYTHON, VT_TEST_PACK_SKIN, "--root", VT_TEST_SKIN_DIR, "--output",
                                   (home_.tmpDir() / "again.zip").string()};
  const std::string files = VT_TEST_SKIN_FILES;
  for (std::size_t start = 0; start <= files.size();) {
    const std::size_t bar = std::min(files.find('|', start), files.size());
    argv.push_back(files.substr(start, bar - start));
    start = bar + 1;
  }
  ASSERT_EQ(testsupport::RunTool(argv).exitCode, 0);
  const std::string again = testsupport::ReadFile(home_.tmpDir() / "again.zip");
  EXPECT_TRUE(again == AsText(resources::SkinArchive())) << "a second packing differs";
}

TEST_F(SkinArchiveTest, BackgroundsHaveAGreenBandOverTheTop240RowsAndWhiteBelow) {
  for (const char* entry : {"themes/default/qmvt/bg.png", "themes/default/qmvt/bg2.png", "themes/default/qmvt/bg4.png"}) {
    SCOPED_TRACE(entry);
    const std::string png = Entry(entry);
    for (int x : {0, 150, 599}) {
      for (int y : {0, 120, 239}) {
        const std::uint32_t p = PngPixel(png, x, y).value_or(0);
        const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        EXPECT_EQ(Alpha(p), 0xFFu);
        EXPECT_GT(g, r + 40) << "not green at " << x << "," << y;
        EXPECT_GT(g, b + 20) << "not green at " << x << "," << y;
      }
      for (int y : {240, 300, 399}) EXPECT_EQ(PngPixel(png, x, y), 0xFFFFFFFFu) << "not white at " << x << "," << y;
    }
  }
}

// Each state of a strip must look different, or hovering and pressing show nothing.
TEST_F(SkinArchiveTest, StateStripsDifferFromStateToState) {
  struct Strip {
    const char* entry;
    int probeX, probeY, stateHeight, states;
  };
  const Strip strips[] = {
      {"themes/default/qmvt/bt1.png", 3, 6, 13, 3},          {"themes/default/qmvt/bt2.png", 30, 28, 64, 3},
      {"themes/default/qmvt/bt3.png", 47, 19, 38, 3},        {"themes/default/qmvt/common_choose.png", 4, 4, 16, 2},
      {"themes/default/qmvt/guanbi.png", 5, 1, 10, 2},       {"themes/default/qmvt/guanbi2.png", 2, 2, 10, 2},
      {"themes/default/qmvt/xk1.png", 0, 18, 36, 3},
  };
  for (const Strip& s : strips) {
    SCOPED_TRACE(s.entry);
    const std::string png = Entry(s.entry);
    std::set<std::uint32_t> seen;
    for (int i = 0; i < s.states; ++i) seen.insert(PngPixel(png, s.probeX, s.probeY + i * s.stateHeight).value_or(0));
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(s.states));
  }
}

// The window shadow is drawn as a nine-grid with corner 30 around a body 14 pixels in: its middle
// must stay clear, it must fade out at the picture's edge, and all four sides must match.
TEST_F(SkinArchiveTest, WindowShadowFitsItsNineGrid) {
  const std::string png = Entry("themes/default/public/bk/bk_shadow.png");
  EXPECT_EQ(Alpha(PngPixel(png, 34, 34).value_or(0xFF000000u)), 0u);
  EXPECT_EQ(Alpha(PngPixel(png, 20, 20).value_or(0xFF000000u)), 0u);
  EXPECT_EQ(Alpha(PngPixel(png, 0, 34).value_or(0xFF000000u)), 0u);
  EXPECT_EQ(Alpha(PngPixel(png, 0, 0).value_or(0xFF000000u)), 0u);
  EXPECT_GT(Alpha(PngPixel(png, 13, 34).value_or(0)), Alpha(PngPixel(png, 6, 34).value_or(0)));
  EXPECT_GT(Alpha(PngPixel(png, 6, 34).value_or(0)), 0u);
  for (int y = 0; y < 68; ++y) {
    for (int x = 0; x < 68; ++x) {
      const std::uint32_t p = PngPixel(png, x, y).value_or(1);
      ASSERT_EQ(PngPixel(png, 67 - x, y).value_or(2), p) << x << "," << y;
      ASSERT_EQ(PngPixel(png, y, x).value_or(3), p) << x << "," << y;
    }
  }
}

TEST(LinkedIcons, AreSquare256PngsWithTransparency) {
  for (const auto& [label, bytes] : {std::pair{"program icon", resources::ProgramIcon()},
                                     std::pair{"window icon", resources::WindowIcon()}}) {
    SCOPED_TRACE(label);
    const std::string png(AsText(bytes));
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(PngSize(png), (PictureSize{256, 256, true}));
    EXPECT_EQ(Alpha(PngPixel(png, 0, 0).value_or(0xFF000000u)), 0u) << "corner should be clear";
    EXPECT_EQ(Alpha(PngPixel(png, 128, 128).value_or(0)), 0xFFu) << "middle should be opaque";
  }
  EXPECT_FALSE(AsText(resources::ProgramIcon()) == AsText(resources::WindowIcon()));
}

}  // namespace
}  // namespace resources_test
