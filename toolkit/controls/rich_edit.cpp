/*
 * Shows text that can be longer than its box and scrolls it by wheel, keys or scroll bar. Arrange
 * measures the text and gives the scroll bar its range; ScrollBy and the mouse then move the bar's
 * offset, and PaintText draws the text shifted up by it. A change of text resets the offset and
 * asks for a new layout, because the measured height is stale until Arrange has run again.
 */
#include "toolkit/controls/rich_edit.h"

#include <algorithm>

#include "toolkit/markup/global_resources.h"
#include "toolkit/markup/values.h"

namespace toolkit {

RichEdit::RichEdit() {
  SetWidth(Length::Stretch());
  SetHeight(Length::Stretch());
  singleLine_ = false;
}

void RichEdit::AttachOwner(ControlOwner* owner) {
  Label::AttachOwner(owner);
  scrollBar_.SetOwner(owner);
}

// Line ends are unified to a single newline: "a\r\nb\rc" becomes "a\nb\nc".
void RichEdit::SetText(std::string text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      plain += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      plain += text[i];
    }
  }
  scrollBar_.SetOffset(0);
  Label::SetText(std::move(plain));
  NeedLayout();  // the scroll range follows the text whatever the box's size
}

bool RichEdit::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "multiline") multiLine_ = ParseFlag(value);
  else if (name == "readonly") readOnly_ = ParseFlag(value);
  else if (name == "rich") rich_ = ParseFlag(value);
  else if (name == "wantreturnmsg") wantReturn_ = ParseFlag(value);
  else if (name == "vscrollbar") {
    wantVScroll_ = ParseFlag(value);
    NeedLayout();
  } else if (name == "singleline" || name == "align") {
    return false;  // a text box lays its text out by multiline
  } else {
    return Label::SetAttribute(name, value);
  }
  return true;
}

// Measured as a single line whatever the box's mode, and at least 1 so that a scroll step is not
// zero.
int RichEdit::LineHeight() const {
  TextStyle style = MakeStyle();
  style.singleLine = true;
  return std::max(1, MeasureText("Ag", style).height);
}

// Depends on the rect and scroll range set by the last Arrange, so it is out of date between a
// change of text and the next layout.
Rect RichEdit::TextArea() const {
  Rect area = rect().Deflated(text_padding());
  if (wantVScroll_ && scrollBar_.IsNeeded()) area.right -= scrollBar_.width();
  return area;
}

void RichEdit::Arrange(const Rect& rect) {
  Label::Arrange(rect);
  // The style class is looked up through the owner, so it waits for the first layout that has one,
  // and is then applied only once.
  if (wantVScroll_ && !scrollStyled_ && owner() != nullptr) {
    if (const AttributeList* style = owner()->globals().Class("vscrollbar")) scrollBar_.ApplyAttributes(*style);
    scrollStyled_ = true;
  }
  const Rect full = rect.Deflated(text_padding());
  TextStyle style = MakeStyle();
  style.singleLine = !multiLine_;
  // Lay out once at the full width; when the text does not fit, again beside the scroll bar.
  contentHeight_ = MeasureText(text(), style, std::max(1, full.width())).height;
  int textWidth = full.width();
  // In a box 300 wide and 100 high, text 140 high does not fit, so with a bar 10 wide it is
  // measured again at 290. The narrower lines may wrap more and make it higher still, and that
  // second height sets the scroll range.
  if (wantVScroll_ && multiLine_ && contentHeight_ > full.height()) {
    textWidth = std::max(1, full.width() - scrollBar_.width());
    contentHeight_ = MeasureText(text(), style, textWidth).height;
  }
  const Rect track{rect.right - scrollBar_.width(), rect.top, rect.right, rect.bottom};
  scrollBar_.SetGeometry(track, wantVScroll_ ? contentHeight_ : 0, full.height());
}

bool RichEdit::ScrollBy(int pixels) {
  if (!scrollBar_.SetOffset(scrollBar_.offset() + pixels)) return false;
  Invalidate();
  return true;
}

bool RichEdit::OnMouse(const MouseEvent& event) {
  switch (event.type) {
    case MouseEvent::Type::kWheel: {
      const int step = LineHeight() * 3;
      return ScrollBy(event.wheelDelta > 0 ? -step : step) || wantVScroll_;
    }
    case MouseEvent::Type::kDown:
      if (event.button == 1 && scrollBar_.OnPress(event.pos)) {
        Invalidate();
        return true;
      }
      return false;
    case MouseEvent::Type::kMove:
      scrollBar_.SetHot(scrollBar_.track().Contains(event.pos));
      if (scrollBar_.OnDrag(event.pos)) Invalidate();
      return true;
    case MouseEvent::Type::kUp:
      // A drag lasts from an accepted press to this release, and the bar is repainted when it
      // ends.
      if (scrollBar_.dragging()) {
        scrollBar_.OnRelease();
        Invalidate();
      }
      return true;
    case MouseEvent::Type::kEnter:
      scrollBar_.SetHostHot(true);
      Invalidate();
      return Label::OnMouse(event);
    case MouseEvent::Type::kLeave:
      scrollBar_.SetHot(false);
      scrollBar_.SetHostHot(false);
      Invalidate();
      return Label::OnMouse(event);
    default:
      return Label::OnMouse(event);
  }
}

bool RichEdit::OnKey(unsigned keyval) {
  // A page is one line short of the visible height, so a line of context stays in view: 200 high
  // with lines of 18 moves by 182.
  const int page = std::max(1, TextArea().height() - LineHeight());
  switch (keyval) {
    case 0xff52: return ScrollBy(-LineHeight());  // Up
    case 0xff54: return ScrollBy(LineHeight());   // Down
    case 0xff55: return ScrollBy(-page);          // Page Up
    case 0xff56: return ScrollBy(page);           // Page Down
    // Home and End move by the whole content height, enough to reach either end from any position,
    // and leave it to the scroll bar to limit the offset.
    case 0xff50: return ScrollBy(-contentHeight_);  // Home
    case 0xff57: return ScrollBy(contentHeight_);   // End
    default: return false;
  }
}

void RichEdit::PaintText(cairo_t* cr) {
  const Rect area = TextArea();
  if (!text().empty() && !area.IsEmpty()) {
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
    cairo_clip(cr);
    TextStyle style = MakeStyle();
    style.singleLine = !multiLine_;
    // With the area's top at 10, an offset of 40 and text 300 high, the box runs from -30 to 270,
    // and the clip hides what lies outside the area. Short text still gets a box as high as the
    // area.
    const Rect box{area.left, area.top - scrollBar_.offset(), area.right,
                   area.top - scrollBar_.offset() + std::max(contentHeight_, area.height())};
    DrawText(cr, text(), box, style);
    cairo_restore(cr);
  }
  // A thumb still fading asks for the next frame.
  if (wantVScroll_ && scrollBar_.Paint(cr) && owner() != nullptr) owner()->InvalidateRect(scrollBar_.track());
}

}  // namespace toolkit
