/*
 * Decodes skin PNGs on first use and keeps the result, a failure included, under the normalised
 * path. Prefetch reads the files on the calling thread and hands the bytes to a background
 * decoder; Get looks in the map first, then in that decoder, and decodes by itself only as a last
 * resort. Large pictures may be decoded into surfaces supplied by a callback. Those stay listed in
 * written_ until the picture is collected, when cairo is told that their pixels changed.
 */
#include "toolkit/paint/image_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "toolkit/skin/skin_path.h"
#include "toolkit/skin/skin_source.h"

namespace toolkit {
namespace {

struct ByteReader {
  std::string_view bytes;
  size_t offset = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<ByteReader*>(closure);
  // The offset never passes the size, so the subtraction cannot wrap; a short read fails as a
  // whole and leaves the offset alone.
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

SurfacePtr DecodePng(std::string_view bytes) {
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) {
    return nullptr;
  }
  ByteReader reader{bytes};
  SurfacePtr surface(cairo_image_surface_create_from_png_stream(&ReadBytes, &reader));
  // Cairo reports a failed decode through an error surface rather than a null pointer, so the
  // status has to be asked for.
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (cairo_image_surface_get_width(surface.get()) <= 0 || cairo_image_surface_get_height(surface.get()) <= 0) {
    return nullptr;
  }
  return surface;
}

// Decodes to an ordinary surface first and copies the pixels over only if format and size agree.
// On a mismatch the caller gets that first surface, so it must use the returned pointer and not
// assume its target was filled.
SurfacePtr DecodePngInto(std::string_view bytes, SurfacePtr target) {
  SurfacePtr image = DecodePng(bytes);
  if (!image || !target || cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_format(target.get()) != cairo_image_surface_get_format(image.get()) ||
      cairo_image_surface_get_width(target.get()) != cairo_image_surface_get_width(image.get()) ||
      cairo_image_surface_get_height(target.get()) != cairo_image_surface_get_height(image.get())) {
    return image;
  }
  const int rows = cairo_image_surface_get_height(image.get());
  // ARGB32 and RGB24 both take four bytes a pixel. The two strides may differ, hence the copy row
  // by row.
  const size_t rowBytes = static_cast<size_t>(cairo_image_surface_get_width(image.get())) * 4;
  const int from = cairo_image_surface_get_stride(image.get());
  const int to = cairo_image_surface_get_stride(target.get());
  const unsigned char* source = cairo_image_surface_get_data(image.get());
  unsigned char* destination = cairo_image_surface_get_data(target.get());
  if (source == nullptr || destination == nullptr) return image;
  for (int row = 0; row < rows; ++row) {
    std::memcpy(destination + static_cast<ptrdiff_t>(row) * to, source + static_cast<ptrdiff_t>(row) * from, rowBytes);
  }
  return target;
}

std::optional<PngHeader> ReadPngHeader(std::string_view bytes) {
  // The signature, then the IHDR chunk: its length (13), its type, then width, height, bit
  // depth and colour type.
  static constexpr unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                             0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  // The 10 bytes past the start are width (4), height (4), bit depth and colour type, so 26 bytes
  // are enough.
  if (bytes.size() < sizeof kStart + 10 || std::memcmp(bytes.data(), kStart, sizeof kStart) != 0) return std::nullopt;
  const auto big = [&bytes](size_t at) {
    std::uint32_t v = 0;
    // PNG numbers are big-endian: bytes 0, 0, 1, 44 give 300. The cast keeps bytes above 127 from
    // being sign-extended.
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  const std::uint32_t width = big(sizeof kStart), height = big(sizeof kStart + 4);
  if (width == 0 || height == 0 || width > 32767 || height > 32767) return std::nullopt;
  const unsigned char colourType = static_cast<unsigned char>(bytes[sizeof kStart + 9]);
  const bool alpha = (colourType & 4) != 0;  // grey with alpha (4), RGB with alpha (6)
  return PngHeader{static_cast<int>(width), static_cast<int>(height), alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24};
}

ImageCache::ImageCache(SkinSource& source) : source_(source) {}

ImageCache::~ImageCache() = default;

// Surfaces handed out by Get lose the cache's reference here, so callers must not keep using those
// pointers. The decoded count carries on.
void ImageCache::Clear() {
  prefetch_.reset();
  images_.clear();
  written_.clear();
}

// Does nothing for null or for an ordinary image. Erasing the entry also gives up the extra
// reference Prefetch took.
void ImageCache::Written(cairo_surface_t* image) {
  // A display image the picture was decoded into: its pixels were written past cairo.
  const auto it =
      std::find_if(written_.begin(), written_.end(), [image](const SurfacePtr& s) { return s.get() == image; });
  if (image == nullptr || it == written_.end()) return;
  cairo_surface_mark_dirty(image);
  written_.erase(it);
}

void ImageCache::Prefetch(const std::vector<std::string>& paths) {
  if (prefetch_) {
    // What the earlier call has decoded already is kept (a picture of a state not shown yet, such
    // as a hovered button); only what it has not reached is dropped.
    for (auto& [key, image] : prefetch_->TakeDecoded()) {
      if (image) ++decoded_;
      Written(image.get());
      images_.emplace(std::move(key), std::move(image));
    }
    prefetch_.reset();
    written_.clear();  // the display images it did not reach went with it
  }
  std::vector<ImagePrefetch::Job> jobs;
  for (const std::string& path : paths) {
    std::string key = NormalizeSkinPath(path);
    // A path remembered as missing is in the map as well, so it is not queued again.
    if (images_.count(key) != 0) continue;
    bool queued = false;
    for (const auto& job : jobs) queued = queued || job.key == key;
    if (queued) continue;
    auto bytes = source_.Read(key);
    // An unreadable path is not recorded here; Get asks the source again and records it then.
    if (!bytes) continue;
    SurfacePtr target;
    // The header is read only when a callback is set. A 256 by 256 picture needs 262144 bytes,
    // exactly the threshold, and qualifies; 255 by 256 does not.
    if (const auto header = displayImages_ ? ReadPngHeader(*bytes) : std::nullopt;
        header && static_cast<size_t>(header->width) * static_cast<size_t>(header->height) * 4 >= kDisplayImageBytes) {
      target = displayImages_(header->format, header->width, header->height);
      // Held here too: a target the decoding did not use (the picture belied its header) cannot
      // be freed and its address taken by another image while it is listed.
      if (target) written_.emplace_back(cairo_surface_reference(target.get()));
    }
    // The key and bytes move into the job, so this comes after the header has been read from them.
    jobs.push_back({std::move(key), std::move(*bytes), std::move(target)});
  }
  if (!jobs.empty()) prefetch_ = std::make_unique<ImagePrefetch>(std::move(jobs));
}

// The pointer stays valid until Clear or the cache's destruction; growth of the map moves only the
// owning pointers, not the surfaces.
cairo_surface_t* ImageCache::Get(std::string_view path) {
  std::string key = NormalizeSkinPath(path);
  const auto it = images_.find(key);
  if (it != images_.end()) return it->second.get();
  SurfacePtr image;
  std::optional<SurfacePtr> prefetched = prefetch_ ? prefetch_->Take(key) : std::nullopt;
  // An optional holding null means the prefetch tried and failed, which is stored as missing
  // without a second decode. An empty optional means it has nothing for this key, so the picture
  // is decoded here.
  if (prefetched) {
    image = std::move(*prefetched);
    Written(image.get());
  } else if (const auto bytes = source_.Read(key)) {
    image = DecodePng(*bytes);
  }
  if (image) ++decoded_;
  // Taken before the move below, which leaves `image` null.
  cairo_surface_t* raw = image.get();
  images_.emplace(std::move(key), std::move(image));
  return raw;
}

}  // namespace toolkit
