#include "toolkit/paint/image_cache.h"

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
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (cairo_image_surface_get_width(surface.get()) <= 0 || cairo_image_surface_get_height(surface.get()) <= 0) {
    return nullptr;
  }
  return surface;
}

ImageCache::ImageCache(SkinSource& source) : source_(source) {}

ImageCache::~ImageCache() = default;

void ImageCache::Clear() {
  prefetch_.reset();
  images_.clear();
}

void ImageCache::Prefetch(const std::vector<std::string>& paths) {
  if (prefetch_) {
    // What the earlier call has decoded already is kept (a picture of a state not shown yet, such
    // as a hovered button); only what it has not reached is dropped.
    for (auto& [key, image] : prefetch_->TakeDecoded()) {
      if (image) ++decoded_;
      images_.emplace(std::move(key), std::move(image));
    }
    prefetch_.reset();
  }
  std::vector<ImagePrefetch::Job> jobs;
  for (const std::string& path : paths) {
    std::string key = NormalizeSkinPath(path);
    if (images_.count(key) != 0) continue;
    bool queued = false;
    for (const auto& job : jobs) queued = queued || job.key == key;
    if (queued) continue;
    if (auto bytes = source_.Read(key)) jobs.push_back({std::move(key), std::move(*bytes)});
  }
  if (!jobs.empty()) prefetch_ = std::make_unique<ImagePrefetch>(std::move(jobs));
}

cairo_surface_t* ImageCache::Get(std::string_view path) {
  std::string key = NormalizeSkinPath(path);
  const auto it = images_.find(key);
  if (it != images_.end()) return it->second.get();
  SurfacePtr image;
  std::optional<SurfacePtr> prefetched = prefetch_ ? prefetch_->Take(key) : std::nullopt;
  if (prefetched) {
    image = std::move(*prefetched);
  } else if (const auto bytes = source_.Read(key)) {
    image = DecodePng(*bytes);
  }
  if (image) ++decoded_;
  cairo_surface_t* raw = image.get();
  images_.emplace(std::move(key), std::move(image));
  return raw;
}

}  // namespace toolkit
