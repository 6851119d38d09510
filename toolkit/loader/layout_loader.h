#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/controls/box.h"
#include "toolkit/geometry/geometry.h"

namespace toolkit {

class ControlOwner;

// A layout file turned into controls.
struct LoadedLayout {
  std::unique_ptr<Control> root;  // the `Window` element's first control element
  Size size;                      // "size" of the window body, scaled
  Insets caption;                 // "caption" band, scaled
};

// Builds the controls of a layout (`Window` root with one control element) in file order. Each
// control is attached to `owner` before its attributes are applied in written order, so colour
// names, classes and the display scale are known to the setters, and a value that names a text
// by key ("%{key}") is given the owner's text for it; unknown attributes and unknown
// elements are skipped. Nesting deeper than a sane limit is skipped too, so a hostile file
// cannot exhaust the stack.
struct LayoutLoadResult {
  std::optional<LoadedLayout> layout;
  std::string error;  // why there is no layout
};
LayoutLoadResult LoadLayout(std::string_view xml, ControlOwner* owner);

}  // namespace toolkit
