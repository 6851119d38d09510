#pragma once

#include <optional>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/paint/text_painter.h"

namespace toolkit {

// Text on a background. Without "align" the text sits at the top left; "left" keeps it at the
// left and the top, "center" centres it across and leaves its vertical place alone. A label holds
// its text on one line unless "singleline" is false, in which case it wraps at its width (a label
// of automatic width wraps at the width its box offers and otherwise keeps its own line breaks).
// Under the mouse it shows its hot text colour, and while pressed (where a press does not move
// the window) its pushed one.
class Label : public Control {
 public:
  Label();
  std::string_view type_name() const override { return "Label"; }

  bool SetAttribute(std::string_view name, std::string_view value) override;
  Size EstimateContent(Size available) override;
  bool OnMouse(const MouseEvent& event) override;

  const std::string& font_id() const { return fontId_; }
  void SetFont(std::string fontId);
  const Insets& text_padding() const { return textPadding_; }
  TextHAlign text_halign() const { return hAlign_; }
  TextVAlign text_valign() const { return vAlign_; }
  bool single_line() const { return singleLine_; }
  bool end_ellipsis() const { return endEllipsis_; }
  std::optional<Argb> normal_text_colour() const { return normalTextColour_; }

 protected:
  void PaintText(cairo_t* cr) override;
  // The colour for the current state: pushed (while hot), hot, else normal; each state without a
  // colour of its own falls back to the next.
  virtual Argb CurrentTextColour() const;
  TextStyle MakeStyle() const;

  std::optional<Argb> normalTextColour_;
  std::optional<Argb> hotTextColour_;
  std::optional<Argb> pushedTextColour_;
  TextHAlign hAlign_ = TextHAlign::kLeft;
  TextVAlign vAlign_ = TextVAlign::kTop;
  bool singleLine_ = true;
  bool endEllipsis_ = false;

 private:
  std::string fontId_;
  Insets textPadding_;
};

}  // namespace toolkit
