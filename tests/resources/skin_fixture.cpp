/*
 * Gives the resource tests the linked archive as a file read through unzip, and PNG bytes decoded
 * by cairo. SetUp writes the archive before each test, and EntryNames and Entry run unzip on that
 * file. The bytes Entry returns can go to PngSize or PngPixel, which decode the whole picture on
 * every call and keep nothing between calls.
 */
#include "tests/resources/skin_fixture.h"

#include <cairo.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "resources/embedded.h"
#include "tests/support/run_tool.h"

namespace resources_test {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct PngReader {
  std::string_view bytes;
  std::size_t offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // The offset moves only after this check, so the subtraction cannot wrap. Cairo expects the full
  // length, so a short rest is an error.
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

SurfacePtr Decode(std::string_view png) {
  PngReader reader{png};
  SurfacePtr surface(cairo_image_surface_create_from_png_stream(&ReadPng, &reader));
  // On failure cairo returns an error surface, not null, so the status has to be asked.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

}  // namespace

std::optional<PictureSize> PngSize(std::string_view png) {
  SurfacePtr surface = Decode(png);
  if (!surface) return std::nullopt;
  return PictureSize{cairo_image_surface_get_width(surface.get()), cairo_image_surface_get_height(surface.get()),
                     cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_ARGB32};
}

std::optional<std::uint32_t> PngPixel(std::string_view png, int x, int y) {
  SurfacePtr surface = Decode(png);
  if (!surface) return std::nullopt;
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface.get()) ||
      y >= cairo_image_surface_get_height(surface.get()))
    return std::nullopt;
  const unsigned char* row =
      cairo_image_surface_get_data(surface.get()) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface.get());
  std::uint32_t pixel = 0;
  // Both 32-bit formats keep a pixel as one native-endian word, so copying it whole gives
  // 0xAARRGGBB on any machine.
  std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
  // RGB24 leaves the top byte undefined; it is set to opaque.
  if (cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_RGB24) pixel |= 0xFF000000u;
  return pixel;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void SkinArchiveTest::SetUp() {
  archive_ = home_.tmpDir() / "skin.zip";
  testsupport::WriteFile(archive_, AsText(resources::SkinArchive()));
}

std::vector<std::string> SkinArchiveTest::EntryNames() const {
  const testsupport::ToolRun listing = testsupport::RunTool({"unzip", "-Z1", archive_.string()});
  EXPECT_EQ(listing.exitCode, 0) << "unzip cannot list the archive";
  std::vector<std::string> names;
  // A failed listing yields no names instead of parsing error output.
  std::istringstream lines(listing.exitCode == 0 ? listing.output : "");
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  return names;
}

std::string SkinArchiveTest::Entry(const std::string& name) const {
  const testsupport::ToolRun bytes = testsupport::RunTool({"unzip", "-p", archive_.string(), name});
  EXPECT_EQ(bytes.exitCode, 0) << "no entry " << name;
  return bytes.exitCode == 0 ? bytes.output : "";
}

}  // namespace resources_test
