#pragma once

#include <string>

#include "toolkit/controls/label.h"
#include "toolkit/controls/scroll_bar.h"

namespace toolkit {

// A read-only, multi-line text box that wraps its text at its width and scrolls vertically with
// the wheel, the keyboard (when focused) and a scroll bar styled by the global class
// "vscrollbar". Editing is not offered: the layouts only ever show text in it.
class RichEdit : public Label {
 public:
  RichEdit();
  std::string_view type_name() const override { return "RichEdit"; }

  // The text replaces the content and scrolls back to the top. CR LF line breaks are shown as
  // one break.
  void SetText(std::string text) override;
  void SetRichMode(bool rich) { rich_ = rich; }
  bool rich_mode() const { return rich_; }
  bool read_only() const { return readOnly_; }
  bool multi_line() const { return multiLine_; }
  bool has_vscrollbar() const { return wantVScroll_; }
  int scroll_offset() const { return scrollBar_.offset(); }
  int content_height() const { return contentHeight_; }
  const VScrollBar& scroll_bar() const { return scrollBar_; }
  // Scrolls by `pixels` (positive: down); returns whether the view moved.
  bool ScrollBy(int pixels);

  bool SetAttribute(std::string_view name, std::string_view value) override;
  void Arrange(const Rect& rect) override;
  bool TakesMouse() const override { return true; }
  bool IsFocusable() const override { return true; }
  bool OnMouse(const MouseEvent& event) override;
  bool OnKey(unsigned keyval) override;
  void AttachOwner(ControlOwner* owner) override;

 protected:
  void PaintText(cairo_t* cr) override;

 private:
  Rect TextArea() const;
  int LineHeight() const;

  bool multiLine_ = false;
  bool readOnly_ = false;
  bool rich_ = false;
  bool wantReturn_ = false;
  bool wantVScroll_ = false;
  bool scrollStyled_ = false;
  int contentHeight_ = 0;
  VScrollBar scrollBar_{nullptr};
};

}  // namespace toolkit
