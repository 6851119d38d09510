#include "ui/zip_skin_source.h"

namespace ui {

ZipSkinSource::ZipSkinSource(std::span<const std::uint8_t> archive)
    : archive_(zip::ZipArchive::OpenMemory(archive.data(), archive.size())) {}

ZipSkinSource::~ZipSkinSource() { Close(); }

void ZipSkinSource::Close() {
  std::lock_guard lock(mutex_);
  // The destructor closes again after an explicit Close; the test makes that harmless.
  if (archive_.IsOpen()) archive_.Close();
}

std::optional<std::string> ZipSkinSource::Read(std::string_view normalizedPath) {
  std::lock_guard lock(mutex_);
  if (!archive_.IsOpen() || normalizedPath.empty()) return std::nullopt;
  int index = 0;
  zip::ZipEntry entry;
  if (archive_.FindEntry(normalizedPath, index, entry) != zip::ZipResult::kOk) return std::nullopt;
  if ((entry.attributes & zip::kAttrDirectory) != 0 || entry.uncompressedSize < 0) return std::nullopt;

  std::string data(static_cast<size_t>(entry.uncompressedSize), '\0');
  if (data.empty()) {
    // Still read it, so that a damaged empty entry is told apart from a good one.
    char none = 0;
    return archive_.ExtractToMemory(index, &none, 0) == zip::ZipResult::kOk ? std::optional<std::string>("")
                                                                                   : std::nullopt;
  }
  if (archive_.ExtractToMemory(index, data.data(), data.size()) != zip::ZipResult::kOk) return std::nullopt;
  return data;
}

}  // namespace ui
