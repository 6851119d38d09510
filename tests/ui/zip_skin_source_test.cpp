#include <gtest/gtest.h>

#include <string>

#include "resources/embedded.h"
#include "ui/zip_skin_source.h"

namespace {

TEST(ZipSkinSource, ReadsTheLinkedArchiveLikeTheToolkitAsks) {
  ui::ZipSkinSource skin(resources::SkinArchive());
  ASSERT_TRUE(skin.IsOpen());
  const auto layout = skin.Read("themes/default/qmvt/controls.xml");
  ASSERT_TRUE(layout.has_value());
  EXPECT_TRUE(layout->starts_with("<?xml"));
  EXPECT_NE(layout->find("maintab"), std::string::npos);
  // Archive names are matched without ASCII case.
  EXPECT_EQ(skin.Read("THEMES/default/qmvt/CONTROLS.xml"), layout);
  const auto png = skin.Read("themes/default/qmvt/bg.png");
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->substr(1, 3), "PNG");

  // Each language's texts, as the toolkit looks for them.
  for (const char* table : {"lang/zh_CN/gdstrings.ini", "lang/en_US/gdstrings.ini"}) {
    const auto ini = skin.Read(table);
    ASSERT_TRUE(ini.has_value()) << table;
    EXPECT_NE(ini->find("install_now="), std::string::npos) << table;
  }
  EXPECT_FALSE(skin.Read("lang/zh_CN/missing.ini").has_value());
  EXPECT_FALSE(skin.Read("themes/default/qmvt").has_value());  // a folder has no content
  EXPECT_FALSE(skin.Read("").has_value());
  skin.Close();
  EXPECT_FALSE(skin.Read("themes/default/qmvt/controls.xml").has_value());
}

TEST(ZipSkinSource, BytesThatAreNoArchiveFindNothing) {
  // The first four bytes are a valid ZIP entry signature, but seven bytes cannot hold the
  // directory record that ends an archive.
  const std::uint8_t junk[] = {'P', 'K', 3, 4, 0, 0, 0};
  ui::ZipSkinSource skin(junk);
  EXPECT_FALSE(skin.IsOpen());
  EXPECT_FALSE(skin.Read("themes/default/global.xml").has_value());
}

}  // namespace
