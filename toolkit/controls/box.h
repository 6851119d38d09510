#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/controls/control.h"

namespace toolkit {

// A container that stacks its children along one axis (see layout/box_layout.h). Children are
// kept in layout order; they are painted in that order and hit-tested in reverse.
class Box : public Control {
 public:
  explicit Box(Axis axis);
  ~Box() override;

  std::string_view type_name() const override { return axis_ == Axis::kVertical ? "VBox" : "HBox"; }
  Axis axis() const { return axis_; }

  size_t child_count() const { return children_.size(); }
  // nullptr when `index` is out of range.
  Control* child_at(size_t index) const;
  // Appends `child` (taking ownership) and returns it.
  Control* Add(std::unique_ptr<Control> child);
  // Inserts before position `index` (clamped to the end).
  Control* AddAt(std::unique_ptr<Control> child, size_t index);
  // Removes and returns the child; nullptr when it is not a child of this box.
  std::unique_ptr<Control> Remove(Control* child);

  const Insets& padding() const { return padding_; }
  void SetPadding(const Insets& padding);

  bool SetAttribute(std::string_view name, std::string_view value) override;
  Control* FindControl(std::string_view name) override;
  void FindAll(std::string_view name, std::vector<Control*>& out) override;
  Size EstimateContent(Size available) override;
  void Arrange(const Rect& rect) override;
  Control* FindControlAt(Point p) override;
  void AttachOwner(ControlOwner* owner) override;
  void ListPaintImagesWhenShown(std::vector<std::string>& files) const override;
  bool CoversOpaquely(const Rect& area) override;

 protected:
  void PaintChildren(cairo_t* cr, const Rect& dirty) override;

 private:
  std::vector<BoxItem> VisibleItems(Size available, std::vector<Control*>& controls);

  Axis axis_;
  Insets padding_;
  std::vector<std::unique_ptr<Control>> children_;
};

class VBox final : public Box {
 public:
  VBox() : Box(Axis::kVertical) {}
};

class HBox final : public Box {
 public:
  HBox() : Box(Axis::kHorizontal) {}
};

}  // namespace toolkit
