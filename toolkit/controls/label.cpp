/*
 * Collects text settings from layout attributes and combines them into one TextStyle that both
 * measuring and painting use, so the space asked for agrees with what is drawn. Setters that can
 * change the size request a layout, while those that change only the look just repaint. Mouse
 * presses set the pushed state, from which the text colour is worked out each time a style is
 * made.
 */
#include "toolkit/controls/label.h"

#include <algorithm>

#include "toolkit/markup/global_resources.h"
#include "toolkit/markup/values.h"

namespace toolkit {

Label::Label() {
  SetWidth(Length::Auto());
  SetHeight(Length::Auto());
}

void Label::SetFont(std::string fontId) {
  if (fontId == fontId_) return;
  fontId_ = std::move(fontId);
  NeedLayout();
}

bool Label::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "text") {
    SetText(std::string(value));
  } else if (name == "font") {
    SetFont(std::string(value));
  } else if (name == "normaltextcolor" || name == "textcolor") {
    // A value that gives no colour leaves the earlier one in place, and the attribute still counts
    // as known.
    if (auto c = ColourValue(value)) normalTextColour_ = *c;
    Invalidate();
  } else if (name == "hottextcolor") {
    if (auto c = ColourValue(value)) hotTextColour_ = *c;
    Invalidate();
  } else if (name == "pushedtextcolor") {
    if (auto c = ColourValue(value)) pushedTextColour_ = *c;
    Invalidate();
  } else if (name == "textpadding") {
    // The padding is stored already scaled to window pixels, so measuring and painting must not
    // scale it again.
    textPadding_ = ScaleBox(ParseBox(value));
    NeedLayout();
  } else if (name == "align") {
    if (value == "left") {
      hAlign_ = TextHAlign::kLeft;
      vAlign_ = TextVAlign::kTop;
    } else if (value == "center") {
      hAlign_ = TextHAlign::kCenter;
    }
    Invalidate();
  } else if (name == "endellipsis") {
    endEllipsis_ = ParseFlag(value);
    Invalidate();
  } else if (name == "singleline") {
    singleLine_ = ParseFlag(value);
    NeedLayout();
  } else {
    return Control::SetAttribute(name, value);
  }
  return true;
}

// Without an owner the font and scale keep TextStyle's defaults, so a label can be measured before
// it is in a window.
TextStyle Label::MakeStyle() const {
  TextStyle style;
  if (owner() != nullptr) {
    style.font = owner()->globals().Font(fontId_);
    style.scalePercent = owner()->text_scale_percent();
  }
  style.colour = CurrentTextColour();
  style.hAlign = hAlign_;
  style.vAlign = vAlign_;
  style.singleLine = singleLine_;
  style.endEllipsis = endEllipsis_;
  return style;
}

Argb Label::CurrentTextColour() const {
  // The pushed colour needs the mouse over the label as well: with the press held and the mouse
  // moved off, the next test picks the hot colour.
  if (IsPushed() && IsHot() && pushedTextColour_) return *pushedTextColour_;
  if ((IsHot() || IsPushed()) && hotTextColour_) return *hotTextColour_;
  return normalTextColour_.value_or(0xff000000);
}

bool Label::OnMouse(const MouseEvent& event) {
  switch (event.type) {
    case MouseEvent::Type::kDown:
      if (event.button != 1) return false;
      SetPushed(true);
      return true;
    case MouseEvent::Type::kUp:
      if (event.button != 1) return false;
      SetPushed(false);
      return true;
    default:
      return Control::OnMouse(event);
  }
}

Size Label::EstimateContent(Size available) {
  Size size = Control::EstimateContent(available);
  if (text().empty()) return size;
  // Wrapped text wraps at the label's own width, or for an automatic width at the width offered;
  // with no width to go by it keeps to its own line breaks.
  int wrapWidth = -1;
  if (!singleLine_) {
    const int outer = width().IsFixed() ? width().pixels : available.width;
    // A fixed width of 200 with 10 of padding on both sides wraps at 180. The minimum of 1 keeps
    // wide padding from giving a negative width, as -1 here means no wrapping.
    if (outer > 0) wrapWidth = std::max(1, outer - textPadding_.left - textPadding_.right);
  }
  const Size textSize = MeasureText(text(), MakeStyle(), wrapWidth);
  size.width = std::max(size.width, textSize.width + textPadding_.left + textPadding_.right);
  size.height = std::max(size.height, textSize.height + textPadding_.top + textPadding_.bottom);
  return size;
}

void Label::PaintText(cairo_t* cr) {
  if (text().empty()) return;
  DrawText(cr, text(), rect().Deflated(textPadding_), MakeStyle());
}

}  // namespace toolkit
