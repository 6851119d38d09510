// Skin images decoded ahead on a thread of their own are the images a plain lookup decodes, the
// skin is read on the calling thread only, and the cache can go while the thread still works.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/toolkit/test_skin.h"
#include "toolkit/paint/image_cache.h"
#include "toolkit/paint/image_prefetch.h"
#include "toolkit/skin/folder_skin_source.h"

namespace toolkit {
namespace {

constexpr const char* kTheme = "themes/default/";

std::string Theme(const char* file) { return std::string(kTheme) + file; }

// Same size, format and pixels (or both missing).
void ExpectSameImage(cairo_surface_t* a, cairo_surface_t* b, const std::string& what) {
  ASSERT_EQ(a == nullptr, b == nullptr) << what;
  if (a == nullptr) return;
  ASSERT_EQ(cairo_image_surface_get_format(a), cairo_image_surface_get_format(b)) << what;
  const int w = cairo_image_surface_get_width(a);
  const int h = cairo_image_surface_get_height(a);
  ASSERT_EQ(w, cairo_image_surface_get_width(b)) << what;
  ASSERT_EQ(h, cairo_image_surface_get_height(b)) << what;
  const int strideA = cairo_image_surface_get_stride(a);
  const int strideB = cairo_image_surface_get_stride(b);
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  for (int row = 0; row < h; ++row) {
    ASSERT_EQ(std::memcmp(cairo_image_surface_get_data(a) + row * strideA,
                          cairo_image_surface_get_data(b) + row * strideB, static_cast<size_t>(w) * 4),
              0)
        << what << " row " << row;
  }
}

TEST(ImageCachePrefetch, GivesTheImagesALookupDecodesInWhateverOrderTheyAreAskedFor) {
  FolderSkinSource skin(toolkit_test::SkinDir());
  // Large and small pictures, one named twice and with other separators, one missing, one that
  // is not a PNG.
  const std::vector<std::string> paths = {
      Theme("qmvt/bg.png"),        Theme("qmvt/bg4.png"),      Theme("qmvt/bt2.png"),
      Theme("qmvt/logo.png"),      "themes\\default\\qmvt\\bg.png", Theme("qmvt/no-such.png"),
      Theme("global.xml"),         Theme("public/bk/bk_shadow.png")};
  // Taken in the order queued, and in the reverse order, where the first one asked for is one the
  // thread has most likely not reached yet.
  for (const bool reverse : {false, true}) {
    ImageCache prefetched(skin);
    ImageCache plain(skin);
    prefetched.Prefetch(paths);
    std::vector<std::string> order = paths;
    if (reverse) std::reverse(order.begin(), order.end());
    for (const std::string& path : order) {
      cairo_surface_t* image = prefetched.Get(path);
      ExpectSameImage(image, plain.Get(path), path);
      EXPECT_EQ(prefetched.Get(path), image) << path << " is decoded once";
    }
    EXPECT_EQ(prefetched.decoded_count(), plain.decoded_count());
    EXPECT_EQ(prefetched.decoded_count(), 5u);  // six PNG names, one of them twice
  }
}

TEST(ImageCachePrefetch, ReadsTheSkinOnTheCallingThreadAndCountsOnlyWhatIsTaken) {
  const std::string png = *FolderSkinSource(toolkit_test::SkinDir()).Read(Theme("qmvt/logo.png"));
  toolkit_test::MemorySkin skin;
  skin.Put(Theme("a.png"), png);
  skin.Put(Theme("b.png"), png);
  skin.Put(Theme("broken.png"), png.substr(0, png.size() / 2));
  ImageCache cache(skin);
  ASSERT_NE(cache.Get(Theme("a.png")), nullptr);
  EXPECT_EQ(skin.reads, 1);

  // Already decoded: not read again. Missing: looked up once now and once when asked for.
  cache.Prefetch({Theme("a.png"), Theme("b.png"), Theme("broken.png"), Theme("missing.png")});
  EXPECT_EQ(skin.reads, 4);  // every read is done before Prefetch returns
  EXPECT_EQ(cache.decoded_count(), 1u);

  EXPECT_NE(cache.Get(Theme("b.png")), nullptr);
  EXPECT_EQ(cache.Get(Theme("broken.png")), nullptr);  // a broken picture is remembered as missing
  EXPECT_EQ(cache.Get(Theme("broken.png")), nullptr);
  EXPECT_EQ(skin.reads, 4);
  EXPECT_EQ(cache.Get(Theme("missing.png")), nullptr);
  EXPECT_EQ(skin.reads, 5);
  EXPECT_EQ(cache.decoded_count(), 2u);
}

TEST(ImageCachePrefetch, ACacheClearedOrReplacedWhileTheThreadWorksStillDecodesOnDemand) {
  FolderSkinSource skin(toolkit_test::SkinDir());
  const std::vector<std::string> large = {Theme("qmvt/bg.png"), Theme("qmvt/bg2.png"), Theme("qmvt/bg4.png")};
  ImageCache cache(skin);
  cache.Prefetch(large);
  cache.Clear();  // waits for the image in hand, drops the rest
  EXPECT_EQ(cache.decoded_count(), 0u);
  EXPECT_NE(cache.Get(Theme("qmvt/bg4.png")), nullptr);

  // A second batch replaces the first one's images not yet taken; both are still there to get.
  cache.Prefetch(large);
  cache.Prefetch({Theme("qmvt/bt2.png")});
  EXPECT_NE(cache.Get(Theme("qmvt/bg.png")), nullptr);
  EXPECT_NE(cache.Get(Theme("qmvt/bt2.png")), nullptr);

  // And a cache may go while its thread still decodes.
  auto doomed = std::make_unique<ImageCache>(skin);
  doomed->Prefetch(large);
  doomed.reset();
}

TEST(ImageCachePrefetch, ImagesDecodedAheadAreHandedOverOnceEvenWhenNoPaintAskedForThem) {
  const std::string png = *FolderSkinSource(toolkit_test::SkinDir()).Read(Theme("qmvt/logo.png"));
  std::vector<ImagePrefetch::Job> jobs;
  for (const auto& [key, bytes] : {std::pair{"a", png}, std::pair{"b", png}, std::pair{"broken", png.substr(0, 40)}}) {
    jobs.push_back({key, bytes, nullptr});
  }
  ImagePrefetch prefetch(std::move(jobs));
  // The thread decodes all three by itself; each comes out of TakeDecoded exactly once.
  std::vector<std::pair<std::string, SurfacePtr>> decoded;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (decoded.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    for (auto& entry : prefetch.TakeDecoded()) decoded.push_back(std::move(entry));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(decoded.size(), 3u);
  std::sort(decoded.begin(), decoded.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  EXPECT_EQ(decoded[0].first, "a");
  EXPECT_NE(decoded[0].second, nullptr);
  EXPECT_NE(decoded[1].second, nullptr);
  EXPECT_EQ(decoded[2].first, "broken");
  EXPECT_EQ(decoded[2].second, nullptr);
  EXPECT_TRUE(prefetch.TakeDecoded().empty());
  EXPECT_FALSE(prefetch.Take("a").has_value());
}

// A picture is decoded into the image given for it when that has the size and the format the
// header announces, pixel for pixel what DecodePng gives; an image of another size or format is
// left alone and a new one made. The skin's background is opaque, its logo is not.
TEST(ImageCacheDisplayImages, APictureIsDecodedIntoTheImageMadeForItsSizeAndFormat) {
  for (const char* file : {"qmvt/bg.png", "qmvt/logo.png"}) {
    const std::string png = *FolderSkinSource(toolkit_test::SkinDir()).Read(Theme(file));
    const SurfacePtr plain = DecodePng(png);
    ASSERT_NE(plain, nullptr) << file;
    const int w = cairo_image_surface_get_width(plain.get());
    const int h = cairo_image_surface_get_height(plain.get());
    const cairo_format_t format = cairo_image_surface_get_format(plain.get());
    const cairo_format_t other = format == CAIRO_FORMAT_RGB24 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    ASSERT_EQ(ReadPngHeader(png), std::optional(PngHeader{w, h, format})) << file;

    struct Case {
      const char* what;
      cairo_format_t format;
      int width, height;
      bool used;
    };
    for (const Case& c : {Case{"its size and format", format, w, h, true},
                          Case{"one pixel narrower", format, w - 1, h, false},
                          Case{"one pixel taller", format, w, h + 1, false},
                          Case{"the other format", other, w, h, false}}) {
      SurfacePtr target(cairo_image_surface_create(c.format, c.width, c.height));
      cairo_surface_t* given = target.get();
      SurfacePtr decoded = DecodePngInto(png, std::move(target));
      ASSERT_NE(decoded, nullptr) << file << ", " << c.what;
      EXPECT_EQ(decoded.get() == given, c.used) << file << ", " << c.what;
      if (c.used) cairo_surface_mark_dirty(decoded.get());
      ExpectSameImage(decoded.get(), plain.get(), std::string(file) + ", " + c.what);
    }
    EXPECT_EQ(DecodePngInto(png.substr(0, 60), SurfacePtr(cairo_image_surface_create(format, w, h))), nullptr);
  }
}

TEST(ImageCacheDisplayImages, ReadPngHeaderReadsOnlyAWholePngHeader) {
  const std::string png = *FolderSkinSource(toolkit_test::SkinDir()).Read(Theme("qmvt/logo.png"));
  ASSERT_NE(ReadPngHeader(png), std::nullopt);
  std::string zeroWide = png;
  zeroWide[16] = zeroWide[17] = zeroWide[18] = zeroWide[19] = '\0';
  std::string notIhdr = png;
  notIhdr[12] = 'J';
  for (const auto& [what, bytes] : {std::pair{"cut inside the header", png.substr(0, 23)},
                                    std::pair{"not a PNG", std::string("GIF89a") + png.substr(6)},
                                    std::pair{"a first chunk other than IHDR", notIhdr},
                                    std::pair{"no width", zeroWide}, std::pair{"nothing", std::string()},
                                    std::pair{"cut before the colour type", png.substr(0, 25)}}) {
    EXPECT_EQ(ReadPngHeader(bytes), std::nullopt) << what;
  }
}

// The cache asks its maker of display images for the pictures large enough to be worth it and
// hands out what was decoded into them; smaller ones, and those the maker gives nothing for,
// are ordinary images. Either way each is the picture a plain lookup gives.
TEST(ImageCacheDisplayImages, LargePicturesComeInTheImagesTheMakerGave) {
  FolderSkinSource skin(toolkit_test::SkinDir());
  std::vector<PngHeader> asked;
  std::vector<cairo_surface_t*> made;
  ImageCache cache(skin);
  cache.SetDisplayImages([&](cairo_format_t format, int width, int height) {
    asked.push_back({width, height, format});
    SurfacePtr image(cairo_image_surface_create(format, width, height));
    made.push_back(image.get());
    return image;
  });
  const std::vector<std::string> files = {Theme("qmvt/bg.png"), Theme("qmvt/logo.png")};
  cache.Prefetch(files);
  cairo_surface_t* bg = cache.Get(files[0]);
  cairo_surface_t* logo = cache.Get(files[1]);
  ASSERT_NE(bg, nullptr);
  ASSERT_NE(logo, nullptr);
  ASSERT_EQ(asked.size(), 1u) << "only the background is large enough";
  EXPECT_EQ(asked[0], (PngHeader{cairo_image_surface_get_width(bg), cairo_image_surface_get_height(bg),
                                 cairo_image_surface_get_format(bg)}));
  EXPECT_EQ(made, std::vector<cairo_surface_t*>{bg});
  ImageCache plain(skin);
  ExpectSameImage(bg, plain.Get(files[0]), "background");
  ExpectSameImage(logo, plain.Get(files[1]), "logo");

  // A prefetch replaced before it reached the background drops the image made for it; the
  // background is then decoded when asked for.
  ImageCache replaced(skin);
  int makes = 0;
  replaced.SetDisplayImages([&makes](cairo_format_t format, int width, int height) {
    ++makes;
    return SurfacePtr(cairo_image_surface_create(format, width, height));
  });
  replaced.Prefetch({Theme("qmvt/logo.png"), files[0]});
  replaced.Prefetch({});
  ExpectSameImage(replaced.Get(files[0]), plain.Get(files[0]), "background after a replaced prefetch");
  EXPECT_EQ(makes, 1);

  // An image the picture does not fit (its header named another format than the picture has) is
  // left unused: the background is an ordinary image.
  ImageCache belied(skin);
  belied.SetDisplayImages([](cairo_format_t format, int width, int height) {
    return SurfacePtr(cairo_image_surface_create(
        format == CAIRO_FORMAT_RGB24 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
  });
  belied.Prefetch(files);
  ExpectSameImage(belied.Get(files[0]), plain.Get(files[0]), "background in no display image");
  ExpectSameImage(belied.Get(files[1]), plain.Get(files[1]), "logo after the unused display image");

  ImageCache refused(skin);
  refused.SetDisplayImages([](cairo_format_t, int, int) { return SurfacePtr(); });
  refused.Prefetch(files);
  ExpectSameImage(refused.Get(files[0]), plain.Get(files[0]), "background without a display image");
}

}  // namespace
}  // namespace toolkit
