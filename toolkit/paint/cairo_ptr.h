/*
 * Owning pointers for cairo surfaces, contexts and patterns: each gives up one cairo reference
 * when it goes out of scope, so an early return needs no cleanup.
 */
#pragma once

#include <cairo.h>

#include <memory>

namespace toolkit {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

}  // namespace toolkit
