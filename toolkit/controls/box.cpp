#include "toolkit/controls/box.h"

#include <algorithm>

#include "toolkit/markup/values.h"

namespace toolkit {

Box::Box(Axis axis) : axis_(axis) {}

Box::~Box() {
  // Children go first, while this box is still a complete object for their owner callbacks.
  children_.clear();
}

Control* Box::child_at(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }

Control* Box::Add(std::unique_ptr<Control> child) { return AddAt(std::move(child), children_.size()); }

Control* Box::AddAt(std::unique_ptr<Control> child, size_t index) {
  if (!child) return nullptr;
  Control* raw = child.get();
  // Parent and owner are set before the insertion; AttachOwner is virtual, so a box that is added
  // passes the owner on to its whole subtree. The owner may still be null here, for a box that is
  // not in a window yet.
  raw->SetParent(this);
  raw->AttachOwner(owner());
  // An index past the end appends: with 3 children, index 10 becomes 3.
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())),
                   std::move(child));
  NeedLayout();
  return raw;
}

std::unique_ptr<Control> Box::Remove(Control* child) {
  const auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Control> out = std::move(*it);
  children_.erase(it);
  // The owner must be told while the child is still attached: once its owner is null, the child's
  // destructor no longer reports to it.
  if (owner() != nullptr) owner()->ForgetControl(out.get());
  out->AttachOwner(nullptr);
  out->SetParent(nullptr);
  NeedLayout();
  return out;
}

void Box::SetPadding(const Insets& padding) {
  if (padding == padding_) return;
  padding_ = padding;
  NeedLayout();
}

bool Box::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "padding") {
    // Markup gives logical units, while SetPadding takes them already scaled: at 150 percent a
    // side of 10 is stored as 15.
    SetPadding(ScaleBox(ParseBox(value)));
    return true;
  }
  return Control::SetAttribute(name, value);
}

Control* Box::FindControl(std::string_view name) {
  // The box's own name wins, then the search goes depth first in child order, so the first match
  // in layout order is returned.
  if (Control* self = Control::FindControl(name)) return self;
  for (const auto& child : children_) {
    if (Control* found = child->FindControl(name)) return found;
  }
  return nullptr;
}

void Box::FindAll(std::string_view name, std::vector<Control*>& out) {
  Control::FindAll(name, out);
  for (const auto& child : children_) child->FindAll(name, out);
}

void Box::ListPaintImagesWhenShown(std::vector<std::string>& files) const {
  Control::ListPaintImagesWhenShown(files);
  for (const auto& child : children_) child->ListPaintImages(files);
}

bool Box::CoversOpaquely(const Rect& area) {
  if (!IsVisible() || rect().Intersect(area) != area) return false;
  if (Control::CoversOpaquely(area)) return true;
  for (const auto& child : children_) {
    if (child->CoversOpaquely(area)) return true;
  }
  return false;
}

// Fills both lists in step, so that items[i] describes controls[i]. Hidden children are in neither
// and so take no space.
std::vector<BoxItem> Box::VisibleItems(Size available, std::vector<Control*>& controls) {
  std::vector<BoxItem> items;
  for (const auto& child : children_) {
    if (!child->IsVisible()) continue;
    // A fixed side replaces the space on offer, so the child measures itself against the size it
    // will have: in a space 400 wide, a child fixed at 120 is offered 120.
    Size offer = available;
    if (child->width().IsFixed()) offer.width = child->width().pixels;
    if (child->height().IsFixed()) offer.height = child->height().pixels;
    BoxItem item;
    item.width = child->width();
    item.height = child->height();
    item.margin = child->margin();
    // Measuring content can mean loading images, so it is skipped when neither side depends on it.
    const bool needsContent = child->width().IsAuto() || child->height().IsAuto();
    item.content = needsContent ? child->EstimateContent(offer) : Size{};
    // Only a horizontal box passes on the child's valign; in a vertical one the cross axis is the
    // width, which valign does not describe.
    item.crossAlign = axis_ == Axis::kHorizontal ? child->valign() : CrossAlign::kStart;
    items.push_back(item);
    controls.push_back(child.get());
  }
  return items;
}

Size Box::EstimateContent(Size available) {
  std::vector<Control*> controls;
  const std::vector<BoxItem> items = VisibleItems(available, controls);
  const Size measured = MeasureBox(axis_, padding_, items);
  const Size images = Control::EstimateContent(available);
  // Each side takes the larger need: children of 200x40 on an image of 180x60 give 200x60.
  return {std::max(measured.width, images.width), std::max(measured.height, images.height)};
}

void Box::Arrange(const Rect& rect) {
  Control::Arrange(rect);
  const Rect inner = rect.Deflated(padding_);
  std::vector<Control*> controls;
  const std::vector<BoxItem> items = VisibleItems({inner.width(), inner.height()}, controls);
  const std::vector<Rect> rects = LayoutBox(axis_, inner, items);
  // Relies on LayoutBox returning one rectangle per item, in the same order.
  for (size_t i = 0; i < controls.size(); ++i) controls[i]->Arrange(rects[i]);
}

Control* Box::FindControlAt(Point p) {
  if (!IsVisible() || !rect().Contains(p)) return nullptr;
  // Later children are painted over earlier ones, so the last one is asked first. If none takes
  // the point, the box does so itself, or returns nullptr so that the parent can try what lies
  // beneath.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (Control* hit = (*it)->FindControlAt(p)) return hit;
  }
  return IsMouseEnabled() ? this : nullptr;
}

void Box::AttachOwner(ControlOwner* owner) {
  Control::AttachOwner(owner);
  for (const auto& child : children_) child->AttachOwner(owner);
}

void Box::PaintChildren(cairo_t* cr, const Rect& dirty) {
  // The dirty area is cut to the box, so a child lying wholly outside it is skipped by its own
  // Paint.
  const Rect clip = rect().Intersect(dirty);
  for (const auto& child : children_) child->Paint(cr, clip);
}

}  // namespace toolkit
