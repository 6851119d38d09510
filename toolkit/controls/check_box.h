#pragma once

#include "toolkit/controls/button.h"

namespace toolkit {

// A button that toggles a ticked state on every click, before the click reaches the handlers.
// While ticked it shows "selectednormalimage" (and "selectedhotimage" under the mouse, when set).
class CheckBox : public Button {
 public:
  std::string_view type_name() const override { return "CheckBox"; }

  bool IsSelected() const { return selected_; }
  void SetSelected(bool selected);

  bool SetAttribute(std::string_view name, std::string_view value) override;
  void Activate() override;
  Size EstimateContent(Size available) override;
  void ListPaintImagesWhenShown(std::vector<std::string>& files) const override;

 protected:
  void PaintStateImages(cairo_t* cr) override;

 private:
  bool selected_ = false;
  ImageSpec selectedNormalImage_;
  ImageSpec selectedHotImage_;
};

}  // namespace toolkit
