#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "toolkit/paint/cairo_ptr.h"

namespace toolkit {

class SkinSource;

// Skin images decoded once and kept for the life of the toolkit. A path that has no entry or
// is not a PNG is remembered as missing too, so a broken skin costs one lookup per image.
class ImageCache {
 public:
  explicit ImageCache(SkinSource& source) : source_(source) {}
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The decoded image (owned by the cache), or nullptr. `path` is normalised here.
  cairo_surface_t* Get(std::string_view path);
  void Clear() { images_.clear(); }
  size_t decoded_count() const { return decoded_; }

 private:
  SkinSource& source_;
  std::unordered_map<std::string, SurfacePtr> images_;
  size_t decoded_ = 0;
};

// Decodes PNG bytes into an ARGB32 image surface; nullptr for anything that is not a valid PNG.
SurfacePtr DecodePng(std::string_view bytes);

}  // namespace toolkit
