/*
 * Compares a drawn image with a stored PNG, requiring equal size but allowing small pixel
 * differences. With TOOLKIT_UPDATE_REFERENCES set, it writes the image as the new reference and
 * skips the test instead.
 */
#include "tests/toolkit/reference_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "toolkit/paint/cairo_ptr.h"

namespace toolkit_test {
namespace {

struct Difference {
  double meanAbs = 0;      // mean absolute channel difference, 0..255
  double badFraction = 0;  // share of pixels with a channel off by more than 48
};

// Both images must have the same size and four bytes per pixel, since the loops take their bounds
// from the first alone. Strides may differ.
Difference Compare(cairo_surface_t* a, cairo_surface_t* b) {
  const int w = cairo_image_surface_get_width(a);
  const int h = cairo_image_surface_get_height(a);
  const int sa = cairo_image_surface_get_stride(a);
  const int sb = cairo_image_surface_get_stride(b);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  double sum = 0;
  long bad = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int worst = 0;
      for (int c = 0; c < 4; ++c) {
        const int d = std::abs(pa[y * sa + x * 4 + c] - pb[y * sb + x * 4 + c]);
        sum += d;
        worst = std::max(worst, d);
      }
      // Counts a pixel once, however many of its channels are off.
      if (worst > 48) ++bad;
    }
  }
  const double pixels = static_cast<double>(w) * h;
  return {sum / (pixels * 4), static_cast<double>(bad) / pixels};
}

}  // namespace

void ExpectMatchesReference(cairo_surface_t* image, const std::filesystem::path& reference) {
  ASSERT_NE(image, nullptr);
  if (std::getenv("TOOLKIT_UPDATE_REFERENCES") != nullptr) {
    std::error_code ec;
    std::filesystem::create_directories(reference.parent_path(), ec);
    ASSERT_EQ(cairo_surface_write_to_png(image, reference.c_str()), CAIRO_STATUS_SUCCESS);
    GTEST_SKIP() << "re-drew " << reference;
  }
  // Cairo reports a failed load through the surface's status, not a null pointer.
  toolkit::SurfacePtr expected(cairo_image_surface_create_from_png(reference.c_str()));
  ASSERT_EQ(cairo_surface_status(expected.get()), CAIRO_STATUS_SUCCESS) << "no reference image " << reference;
  ASSERT_EQ(cairo_image_surface_get_width(expected.get()), cairo_image_surface_get_width(image));
  ASSERT_EQ(cairo_image_surface_get_height(expected.get()), cairo_image_surface_get_height(image));
  const Difference diff = Compare(image, expected.get());
  // A reference in a language's folder ("en/page0-welcome.png") keeps the folder in the name.
  const std::string folder = reference.parent_path().filename().string();
  const std::string prefix = folder == "reference" ? "actual-" : "actual-" + folder + "-";
  const std::filesystem::path actual = std::filesystem::temp_directory_path() / (prefix + reference.filename().string());
  // Uses the same limits as the checks below, so the file they name exists when they fail. In a
  // 100 by 100 image, 20 bad pixels (0.002) pass and 21 fail.
  if (diff.meanAbs > 1.0 || diff.badFraction > 0.002) cairo_surface_write_to_png(image, actual.c_str());
  EXPECT_LE(diff.meanAbs, 1.0) << "see " << actual;
  EXPECT_LE(diff.badFraction, 0.002) << "see " << actual;
}

}  // namespace toolkit_test
