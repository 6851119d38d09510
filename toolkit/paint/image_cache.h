#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/paint/cairo_ptr.h"
#include "toolkit/paint/image_prefetch.h"

namespace toolkit {

class SkinSource;

// Skin images decoded once and kept for the life of the toolkit. A path that has no entry or
// is not a PNG is remembered as missing too, so a broken skin costs one lookup per image. Used
// on the UI thread only (a prefetch decodes on a thread of its own, see Prefetch).
class ImageCache {
 public:
  explicit ImageCache(SkinSource& source);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The decoded image (owned by the cache), or nullptr. `path` is normalised here.
  cairo_surface_t* Get(std::string_view path);
  // Starts decoding the images at `paths` (normalised here) on another thread; Get then takes
  // them from there (see ImagePrefetch). Paths already decoded, missing or not yet asked for
  // are fine. Replaces an earlier call: the images it has decoded are kept, those it has not
  // reached yet are dropped.
  void Prefetch(const std::vector<std::string>& paths);
  void Clear();
  // The images decoded for Get (those prefetched count once Get has taken them).
  size_t decoded_count() const { return decoded_; }

 private:
  SkinSource& source_;
  std::unordered_map<std::string, SurfacePtr> images_;
  std::unique_ptr<ImagePrefetch> prefetch_;
  size_t decoded_ = 0;
};

// Decodes PNG bytes into an ARGB32 image surface; nullptr for anything that is not a valid PNG.
SurfacePtr DecodePng(std::string_view bytes);

}  // namespace toolkit
