#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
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
  // Where pictures of at least kDisplayImageBytes are decoded to: an image of that size that the
  // display shares with the program (see GtkHost's NewDisplayImage), so that drawing it sends
  // the display no copy. Without it, or where it gives nothing, pictures are ordinary images.
  void SetDisplayImages(std::function<SurfacePtr(cairo_format_t format, int width, int height)> make) {
    displayImages_ = std::move(make);
  }
  static constexpr size_t kDisplayImageBytes = 256 * 1024;
  // The images decoded for Get (those prefetched count once Get has taken them).
  size_t decoded_count() const { return decoded_; }

 private:
  void Written(cairo_surface_t* image);

  SkinSource& source_;
  std::unordered_map<std::string, SurfacePtr> images_;
  std::unique_ptr<ImagePrefetch> prefetch_;
  std::function<SurfacePtr(cairo_format_t, int, int)> displayImages_;
  std::vector<SurfacePtr> written_;  // display images handed to a prefetch, not taken yet
  size_t decoded_ = 0;
};

// Decodes PNG bytes into an ARGB32 image surface; nullptr for anything that is not a valid PNG.
SurfacePtr DecodePng(std::string_view bytes);
// The same into `target` when it is an image of the picture's size and of the format DecodePng
// gives it, else into a new image as DecodePng. Only the target's pixels are written, so another
// thread than the one that made it may decode into it; before cairo draws from it, its maker
// calls cairo_surface_mark_dirty.
SurfacePtr DecodePngInto(std::string_view bytes, SurfacePtr target);
// What a PNG's header tells of the image DecodePng makes of it: its size, and its format as the
// colour type tells it (without alpha RGB24, else ARGB32; a palette is taken to be opaque, which
// a transparency chunk after the header can belie). Nothing when the bytes do not start as a
// PNG does.
struct PngHeader {
  int width = 0;
  int height = 0;
  cairo_format_t format = CAIRO_FORMAT_ARGB32;
  friend bool operator==(const PngHeader&, const PngHeader&) = default;
};
std::optional<PngHeader> ReadPngHeader(std::string_view bytes);

}  // namespace toolkit
