/*
 * Turns layout attributes into stored state, then measures, paints and delivers clicks from that
 * state. Setters end in one of two requests to the owner: Invalidate for a change of looks,
 * NeedLayout for one that may move things. The owner supplies the scale, the images and the
 * colours and classes of the layout; without one, requests do nothing and lengths are taken at 100
 * percent. Paint runs a fixed series of overridable steps, so derived controls replace single
 * steps and not the whole.
 */
#include "toolkit/controls/control.h"

#include <algorithm>

#include "toolkit/controls/box.h"
#include "toolkit/markup/global_resources.h"
#include "toolkit/markup/values.h"
#include "toolkit/paint/image_painter.h"
#include "toolkit/paint/shapes.h"

namespace toolkit {

Control::Control() = default;

// The owner may still hold this control as focused or hovered, so it is told to drop its pointers.
// This calls through owner_, so the owner must still be alive here.
Control::~Control() {
  if (owner_ != nullptr) owner_->ForgetControl(this);
}

Control* Control::FindControl(std::string_view name) { return name_ == name ? this : nullptr; }

void Control::FindAll(std::string_view name, std::vector<Control*>& out) {
  if (name_ == name) out.push_back(this);
}

// Attributes are applied in list order, so a later one overrides an earlier one of the same name.
// Names the control does not know are passed over, as the result is not looked at.
void Control::ApplyAttributes(const AttributeList& attributes) {
  for (const auto& [name, value] : attributes) SetAttribute(name, value);
}

int Control::Scale(int logical) const { return ScaleValue(logical, owner_ ? owner_->scale_percent() : 100); }

Insets Control::ScaleBox(const Insets& box) const {
  return {Scale(box.left), Scale(box.top), Scale(box.right), Scale(box.bottom)};
}

std::optional<Argb> Control::ColourValue(std::string_view text) const {
  return ParseColour(text, owner_ ? &owner_->globals() : nullptr);
}

bool Control::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "name") {
    SetName(std::string(value));
  } else if (name == "width" || name == "height") {
    auto length = ParseLength(value);
    if (!length) return true;  // a value that is no length leaves the size as it was
    // Only a fixed length holds pixels to scale: at 150 percent a written width of 100 is stored
    // as 150.
    if (length->IsFixed()) length->pixels = Scale(length->pixels);
    if (name == "width") SetWidth(*length);
    else SetHeight(*length);
  } else if (name == "margin") {
    SetMargin(ScaleBox(ParseBox(value)));
  } else if (name == "valign") {
    if (value == "top") valign_ = CrossAlign::kStart;
    else if (value == "center") valign_ = CrossAlign::kCenter;
    else if (value == "bottom") valign_ = CrossAlign::kEnd;
    NeedLayout();
  } else if (name == "visible") {
    SetVisible(ParseFlag(value));
  } else if (name == "mouse") {
    SetMouseEnabled(ParseFlag(value));
  } else if (name == "bkcolor") {
    // Text that is no colour keeps the previous colour.
    if (auto c = ColourValue(value)) bkColour_ = *c;
    Invalidate();
  } else if (name == "bkimage") {
    bkImage_ = ParseImage(value);
    // Needs a layout because EstimateContent measures this image, as it does the normal one. The
    // hot and pushed images do not count towards the size, so they only repaint.
    NeedLayout();
  } else if (name == "bordersize") {
    // A single number sets all four sides: "2" at 150 percent gives 3 on each. With a comma the
    // value is read as a box of separate sides.
    if (value.find(',') == std::string_view::npos) {
      const int w = Scale(ParseNumber(value).value_or(0));
      borderSize_ = {w, w, w, w};
    } else {
      borderSize_ = ScaleBox(ParseBox(value));
    }
    Invalidate();
  } else if (name == "bordercolor") {
    if (auto c = ColourValue(value)) borderColour_ = *c;
    Invalidate();
  } else if (name == "borderround") {
    if (auto pair = ParsePair(value)) {
      borderRoundX_ = Scale(pair->first);
      borderRoundY_ = Scale(pair->second);
    }
    Invalidate();
  } else if (name == "tooltiptext") {
    SetToolTip(std::string(value));
  } else if (name == "cursortype") {
    if (value == "hand") cursor_ = CursorKind::kHand;
    else if (value == "ibeam") cursor_ = CursorKind::kIBeam;
    else cursor_ = CursorKind::kArrow;
  } else if (name == "normalimage") {
    normalImage_ = ParseImage(value);
    NeedLayout();
  } else if (name == "hotimage") {
    hotImage_ = ParseImage(value);
    Invalidate();
  } else if (name == "pushedimage") {
    pushedImage_ = ParseImage(value);
    Invalidate();
  } else if (name == "class") {
    // The class is expanded on the spot, so attributes written after it override the class and
    // those written before it are overridden. An unknown class changes nothing but still counts as
    // a known attribute.
    if (owner_ != nullptr) {
      if (const AttributeList* list = owner_->globals().Class(value)) ApplyAttributes(*list);
    }
  } else {
    return false;
  }
  return true;
}

void Control::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  // A control whose size does not follow its text only repaints: a progress line updated many
  // times a second leaves the rest of the window as it is.
  if (width_.IsAuto() || height_.IsAuto()) {
    NeedLayout();
  } else {
    Invalidate();
  }
}

std::string Control::ShownToolTip() const {
  std::string out;
  out.reserve(tooltip_.size());
  for (size_t i = 0; i < tooltip_.size();) {
    // compare stops at the end of the string, so a cut-off "<n" at the end is no match and is
    // copied as it stands. "a<n>b" becomes two lines, "a" and "b".
    if (tooltip_.compare(i, 3, "<n>") == 0) {
      out += '\n';
      i += 3;
    } else {
      out += tooltip_[i++];
    }
  }
  return out;
}

// The layout is requested from the owner directly. NeedLayout would find a control that was just
// hidden not shown and skip the layout, leaving its neighbours where they were.
void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (!visible && owner_ != nullptr) owner_->ForgetControl(this);
  // Shown or hidden, the controls around it move.
  if (owner_ != nullptr) owner_->RequestLayout();
}

bool Control::IsShownInWindow() const {
  for (const Control* c = this; c != nullptr; c = c->parent()) {
    if (!c->visible_) return false;
  }
  return true;
}

void Control::SetWidth(Length width) {
  if (width == width_) return;
  width_ = width;
  NeedLayout();
}

void Control::SetHeight(Length height) {
  if (height == height_) return;
  height_ = height;
  NeedLayout();
}

void Control::SetMargin(const Insets& margin) {
  if (margin == margin_) return;
  margin_ = margin;
  NeedLayout();
}

Size Control::EstimateContent(Size available) {
  (void)available;
  // The background or normal image gives an "auto" side its size: the dest box when one is
  // written, else the drawn part of the file. So an icon label without text sizes to its icon
  // and a button to its state strip.
  Size size;
  // Each side takes its own maximum, so images of 20x10 and 8x30 together ask for 20x30.
  for (const ImageSpec* spec : {&bkImage_, &normalImage_}) {
    if (spec->IsEmpty()) continue;
    const Size natural = ImageNaturalSize(*spec);
    size.width = std::max(size.width, natural.width);
    size.height = std::max(size.height, natural.height);
  }
  return size;
}

Size Control::ImageNaturalSize(const ImageSpec& spec) const {
  if (spec.IsEmpty() || owner_ == nullptr) return {};
  // The right and bottom edges are used, not the width and height, so the offset of the box is
  // part of the size: a dest of 4,4,20,20 asks for 20x20. It is scaled only when destScale is set.
  if (spec.dest) {
    const int s = spec.destScale ? owner_->scale_percent() : 100;
    return {ScaleValue(spec.dest->right, s), ScaleValue(spec.dest->bottom, s)};
  }
  Rect part;
  if (spec.source) {
    part = *spec.source;
  } else if (const SkinImage image = owner_->LoadImage(spec.file)) {
    // A dense image is first brought back to logical pixels: 64 pixels at a ratio of 2 count as
    // 32, which at 200 percent scale to 64 again. The lower limit of 1 prevents a division by
    // zero. An image that does not load leaves the part empty and the size zero.
    const int ratio = std::max(1, image.pixelRatio);
    part = {0, 0, cairo_image_surface_get_width(image.surface) / ratio,
            cairo_image_surface_get_height(image.surface) / ratio};
  }
  return {Scale(std::max(0, part.width())), Scale(std::max(0, part.height()))};
}

void Control::SetFocus() {
  if (owner_ != nullptr) owner_->RequestFocus(this);
}

bool Control::HasFocus() const { return owner_ != nullptr && owner_->focused_control() == this; }

Control* Control::FindControlAt(Point p) {
  if (!visible_ || !rect_.Contains(p)) return nullptr;
  return mouseEnabled_ ? this : nullptr;
}

// Only entering and leaving are used here. An override that handles these two itself must still
// pass them on, or the hot state does not change.
bool Control::OnMouse(const MouseEvent& event) {
  switch (event.type) {
    case MouseEvent::Type::kEnter:
      SetHot(true);
      return true;
    case MouseEvent::Type::kLeave:
      SetHot(false);
      return true;
    default:
      return false;
  }
}

void Control::FireClick() {
  // The handlers may change the tree; walk a copy of the chain taken before any of them runs.
  std::vector<Control*> chain;
  for (Control* c = this; c != nullptr; c = c->parent()) chain.push_back(c);
  for (Control* c : chain) {
    // The list is copied because a handler may attach another one to the same control, which would
    // move the vector under the loop. The new handler waits for the next click.
    const std::vector<ClickHandler> handlers = c->clickHandlers_;
    for (const ClickHandler& handler : handlers) {
      if (handler && handler(*this)) return;
    }
  }
}

// A border counts only with both a colour and a width, the same condition PaintBorder draws under.
bool Control::HasDecoration() const {
  return bkColour_.has_value() || !bkImage_.IsEmpty() || !normalImage_.IsEmpty() || !hotImage_.IsEmpty() ||
         !pushedImage_.IsEmpty() || (borderColour_.has_value() && !borderSize_.IsZero());
}

void Control::Paint(cairo_t* cr, const Rect& dirty) {
  if (!visible_ || rect_.IsEmpty() || rect_.Intersect(dirty).IsEmpty()) return;
  cairo_save(cr);
  // The clip keeps every step inside the control, children included. Children are painted over the
  // text, and the border comes last so that they cannot cover it.
  cairo_rectangle(cr, rect_.left, rect_.top, rect_.width(), rect_.height());
  cairo_clip(cr);
  PaintBackground(cr);
  PaintStateImages(cr);
  PaintText(cr);
  PaintChildren(cr, dirty);
  PaintBorder(cr);
  cairo_restore(cr);
}

// True is a promise that nothing below needs painting, so each doubtful case answers false. The
// intersection equals the area only when the area lies wholly inside the control.
bool Control::CoversOpaquely(const Rect& area) {
  if (!visible_ || rect_.Intersect(area) != area) return false;
  // The top byte is the alpha: 0xff202020 covers, 0x80202020 does not. Rounded corners leave
  // pixels uncovered, so they rule the colour out.
  if (bkColour_ && (*bkColour_ >> 24) == 0xffu && borderRoundX_ == 0 && borderRoundY_ == 0) return true;
  // A picture without alpha over all of the control: no part of it or place for it named, no fade.
  if (bkImage_.IsEmpty() || bkImage_.source || bkImage_.dest || bkImage_.fade < 255 || owner_ == nullptr) return false;
  const SkinImage image = owner_->LoadImage(bkImage_.file);
  // RGB24 has no alpha channel. An image in a format with alpha counts as see-through even if all
  // its pixels happen to be opaque, since they are not examined.
  return image && cairo_image_surface_get_format(image.surface) == CAIRO_FORMAT_RGB24;
}

void Control::PaintBackground(cairo_t* cr) {
  if (bkColour_) FillRoundedRect(cr, rect_, borderRoundX_, borderRoundY_, *bkColour_);
  DrawImageSpec(cr, bkImage_, rect_);
}

void Control::PaintStateImages(cairo_t* cr) { DrawImageSpec(cr, normalImage_, rect_); }

void Control::ListPaintImages(std::vector<std::string>& files) const {
  if (visible_) ListPaintImagesWhenShown(files);
}

void Control::ListPaintImagesWhenShown(std::vector<std::string>& files) const {
  for (const ImageSpec* spec : {&bkImage_, &normalImage_, &hotImage_, &pushedImage_}) {
    if (!spec->IsEmpty()) files.push_back(spec->file);
  }
}

void Control::PaintBorder(cairo_t* cr) {
  if (!borderColour_ || borderSize_.IsZero()) return;
  DrawBorder(cr, rect_, borderSize_, borderRoundX_, borderRoundY_, *borderColour_);
}

void Control::DrawImageSpec(cairo_t* cr, const ImageSpec& spec, const Rect& box) {
  if (spec.IsEmpty() || owner_ == nullptr) return;
  DrawImage(cr, owner_->LoadImage(spec.file), spec, box, owner_->scale_percent());
}

void Control::Invalidate() {
  if (owner_ != nullptr) owner_->InvalidateRect(rect_);
}

void Control::NeedLayout() {
  if (owner_ == nullptr) return;
  // A control the window does not show (on a page not shown, say) takes no room: nothing moves
  // or repaints, and it is laid out when it is shown. Views other than the painting still learn
  // of the change.
  if (!IsShownInWindow()) {
    owner_->InvalidateRect(Rect{});
    return;
  }
  owner_->RequestLayout();
}

void Control::SetHot(bool hot) {
  if (hot == hot_) return;
  hot_ = hot;
  Invalidate();
}

void Control::SetPushed(bool pushed) {
  if (pushed == pushed_) return;
  pushed_ = pushed;
  Invalidate();
}

// Only the pointer changes: sizes already set keep the scale they were applied with, so attributes
// in logical pixels belong after this call.
void Control::AttachOwner(ControlOwner* owner) { owner_ = owner; }

}  // namespace toolkit
