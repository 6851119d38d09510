#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/isolated_home.h"

namespace resources_test {

struct PictureSize {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Decodes PNG bytes with cairo; nothing when they are not a readable PNG.
std::optional<PictureSize> PngSize(std::string_view png);

// Reads a pixel of PNG bytes as 0xAARRGGBB (premultiplied, as cairo keeps it).
std::optional<std::uint32_t> PngPixel(std::string_view png, int x, int y);

std::string_view AsText(std::span<const std::uint8_t> bytes);

// The archive linked into the program, written to a private folder so that the real tools
// (unzip, zipinfo) read it exactly as a user's would.
class SkinArchiveTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override;

  // Entry names in archive order.
  std::vector<std::string> EntryNames() const;
  // An entry's bytes; fails the test when the entry is missing.
  std::string Entry(const std::string& name) const;

  std::filesystem::path archive_;
};

}  // namespace resources_test
