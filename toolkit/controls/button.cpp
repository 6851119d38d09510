/*
 * Turns mouse and key input into clicks and picks the image for the current state. A left press
 * sets the pushed state, and a release inside the rectangle calls the virtual Activate.
 */
#include "toolkit/controls/button.h"

namespace toolkit {

Button::Button() {
  hAlign_ = TextHAlign::kCenter;
  vAlign_ = TextVAlign::kCenter;
  endEllipsis_ = true;
}

bool Button::OnMouse(const MouseEvent& event) {
  switch (event.type) {
    case MouseEvent::Type::kDown:
      if (event.button != 1) return false;
      SetPushed(true);
      return true;
    case MouseEvent::Type::kUp: {
      if (event.button != 1 || !IsPushed()) return false;
      // Cleared before Activate, because click handlers may change the control tree.
      SetPushed(false);
      if (rect().Contains(event.pos)) Activate();
      return true;
    }
    default:
      return Control::OnMouse(event);
  }
}

bool Button::OnKey(unsigned keyval) {
  // Return, keypad Enter and space activate the focused button, as in every desktop toolkit.
  if (keyval == 0xff0d || keyval == 0xff8d || keyval == 0x020) {
    Activate();
    return true;
  }
  return false;
}

const ImageSpec& Button::StateImage() const {
  if (IsPushed() && IsHot()) {
    if (!pushedImage_.IsEmpty()) return pushedImage_;
    if (!hotImage_.IsEmpty()) return hotImage_;
  } else if (IsHot() || IsPushed()) {
    // Also covers a button still held down after the mouse has left it: it shows the hot image,
    // not the pushed one.
    if (!hotImage_.IsEmpty()) return hotImage_;
  }
  return normalImage_;
}

void Button::PaintStateImages(cairo_t* cr) { DrawImageSpec(cr, StateImage(), rect()); }

}  // namespace toolkit
