#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zip/zip_archive.h"
#include "toolkit/skin/skin_source.h"

namespace ui {

// The skin read straight out of a ZIP archive held in memory (the archive linked into the
// installer). The bytes are read in place: they must stay valid for the life of the source.
// Entry names are compared without ASCII case and with either separator, as the archive reader
// does.
class ZipSkinSource final : public toolkit::SkinSource {
 public:
  explicit ZipSkinSource(std::span<const std::uint8_t> archive);
  ~ZipSkinSource() override;

  // False when the bytes are not a readable archive; every read then finds nothing.
  bool IsOpen() const { return archive_.IsOpen(); }
  std::optional<std::string> Read(std::string_view normalizedPath) override;
  // Lets go of the archive; later reads find nothing.
  void Close();

 private:
  std::mutex mutex_;  // the reader keeps a cursor per archive
  zip::ZipArchive archive_;
};

}  // namespace ui
