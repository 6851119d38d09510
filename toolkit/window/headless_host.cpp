/*
 * Keeps the window's requests as plain state and counters, and draws only when Render calls back
 * into Window::Paint.
 */
#include "toolkit/window/headless_host.h"

#include "toolkit/paint/image_cache.h"
#include "toolkit/window/window.h"

namespace toolkit {

HeadlessHost::HeadlessHost(Window& window, Rect workArea) : window_(window), workArea_(workArea) {}

void HeadlessHost::Show(bool activate) {
  if (destroyed_) return;
  shown_ = true;
  if (activate) focused_ = true;
}

void HeadlessHost::Invalidate(const Rect& rect) {
  lastInvalidated_ = rect;
  ++invalidations_;
}

// Bytes that do not decode also clear the flag an earlier icon set.
void HeadlessHost::SetIcon(std::string_view pngBytes) { hasIcon_ = DecodePng(pngBytes) != nullptr; }

void HeadlessHost::BeginMoveDrag(const WindowMessage& press) {
  (void)press;
  ++moveDrags_;
}

void HeadlessHost::SetComposited(bool composited) {
  // OnCompositingChanged assumes the state flipped: called without a change, it would shift a
  // shown window with its shadow attached by 14 pixels at 100 %.
  if (composited == composited_) return;
  composited_ = composited;
  window_.OnCompositingChanged();
}

void HeadlessHost::Destroy() {
  destroyed_ = true;
  shown_ = false;
}

SurfacePtr HeadlessHost::Render() {
  const Size size = window_.window_size();
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
  CairoPtr cr(cairo_create(surface.get()));
  window_.Paint(cr.get(), {0, 0, size.width, size.height});
  // Finishes pending drawing, so the caller can read the pixels directly.
  cairo_surface_flush(surface.get());
  return surface;
}

}  // namespace toolkit
