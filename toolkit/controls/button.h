#pragma once

#include "toolkit/controls/label.h"

namespace toolkit {

// A label that reacts to the mouse: normal, hot (under the mouse) and pushed (pressed while
// under the mouse) images and text colours, and a click when the button is released over the
// control it was pressed on. Its text is centred both ways on one line, cut with an ellipsis.
class Button : public Label {
 public:
  Button();
  std::string_view type_name() const override { return "Button"; }

  bool TakesMouse() const override { return true; }
  bool IsFocusable() const override { return true; }
  bool OnMouse(const MouseEvent& event) override;
  bool OnKey(unsigned keyval) override;

  // What a click does before it reaches the handlers (a check box toggles).
  virtual void Activate() { FireClick(); }

 protected:
  void PaintStateImages(cairo_t* cr) override;
  // The image for the unticked states: pushed, hot or normal, each falling back to the next.
  const ImageSpec& StateImage() const;
};

}  // namespace toolkit
