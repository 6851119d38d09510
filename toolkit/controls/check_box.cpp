/*
 * Holds a ticked flag and picks the images that go with it. Clicks arrive through Activate and
 * layout values through SetAttribute; both change the flag through SetSelected, which repaints
 * only on a real change.
 */
#include "toolkit/controls/check_box.h"

#include <algorithm>

#include "toolkit/markup/values.h"

namespace toolkit {

void CheckBox::SetSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  Invalidate();
}

bool CheckBox::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selected") {
    SetSelected(ParseFlag(value));
  } else if (name == "selectednormalimage") {
    selectedNormalImage_ = ParseImage(value);
    Invalidate();
  } else if (name == "selectedhotimage") {
    selectedHotImage_ = ParseImage(value);
    Invalidate();
  } else {
    return Button::SetAttribute(name, value);
  }
  return true;
}

// The flag flips before the click is fired, so a handler that calls IsSelected reads the new
// state.
void CheckBox::Activate() {
  SetSelected(!selected_);
  FireClick();
}

Size CheckBox::EstimateContent(Size available) {
  Size size = Button::EstimateContent(available);
  // Both ticked images count even while the box is unticked, so toggling does not change the size:
  // 16x16 unticked and 20x18 ticked give 20x18.
  for (const ImageSpec* spec : {&selectedNormalImage_, &selectedHotImage_}) {
    const Size natural = ImageNaturalSize(*spec);
    size.width = std::max(size.width, natural.width);
    size.height = std::max(size.height, natural.height);
  }
  return size;
}

void CheckBox::ListPaintImagesWhenShown(std::vector<std::string>& files) const {
  Button::ListPaintImagesWhenShown(files);
  for (const ImageSpec* spec : {&selectedNormalImage_, &selectedHotImage_}) {
    if (!spec->IsEmpty()) files.push_back(spec->file);
  }
}

void CheckBox::PaintStateImages(cairo_t* cr) {
  if (!selected_) {
    Button::PaintStateImages(cr);
    return;
  }
  // Without a hot image the ticked normal one stands in; with neither, the unticked images are
  // drawn.
  if (IsHot() && !selectedHotImage_.IsEmpty()) {
    DrawImageSpec(cr, selectedHotImage_, rect());
  } else if (!selectedNormalImage_.IsEmpty()) {
    DrawImageSpec(cr, selectedNormalImage_, rect());
  } else {
    Button::PaintStateImages(cr);
  }
}

}  // namespace toolkit
