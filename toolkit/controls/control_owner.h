#pragma once

#include <cairo.h>

#include <string_view>

#include "toolkit/geometry/geometry.h"
#include "toolkit/paint/skin_image.h"

namespace toolkit {

class Control;
class GlobalResources;
class StringTable;

// What a control needs from the window it lives in. Kept apart from Window so that controls can
// be built, tested and laid out without a window system.
class ControlOwner {
 public:
  virtual const GlobalResources& globals() const = 0;
  virtual int scale_percent() const = 0;
  // The language's texts, which layouts name by key ("%{key}"); nullptr: values stay as written.
  virtual const StringTable* strings() const { return nullptr; }
  // The scale text is set at: the display scale times the desktop's text scale (font DPI).
  virtual int text_scale_percent() const { return scale_percent(); }
  // An image of the window's skin folder (a name as the layout writes it), decoded and cached:
  // its "@2x" twin where the display scale wants one and the skin has it.
  virtual SkinImage LoadImage(std::string_view file) = 0;
  // An empty rect repaints nothing; views of the controls other than the painting still catch up.
  virtual void InvalidateRect(const Rect& rect) = 0;
  virtual void RequestLayout() = 0;
  virtual void RequestFocus(Control* control) = 0;
  virtual Control* focused_control() const = 0;
  // A control leaves the window: drop every pointer the window keeps to it or its children.
  virtual void ForgetControl(const Control* control) = 0;

 protected:
  ~ControlOwner() = default;
};

}  // namespace toolkit
