#pragma once

#include <cairo.h>

#include <functional>

#include "toolkit/controls/control_owner.h"
#include "toolkit/geometry.h"
#include "toolkit/markup/attribute_list.h"
#include "toolkit/markup/image_value.h"

namespace toolkit {

// The vertical scroll bar of a scrolling control: a track and a thumb whose length shows the
// visible share of the content. Styled by a class attribute list (width, thumb and track images
// per state); it has no arrow buttons. Not a control of the tree: its host control places it and
// forwards the mouse.
class VScrollBar {
 public:
  explicit VScrollBar(ControlOwner* owner) : owner_(owner) {}
  void SetOwner(ControlOwner* owner) { owner_ = owner; }

  void ApplyAttributes(const AttributeList& attributes);
  int width() const { return width_; }

  // Track rectangle, content and view lengths and the current offset.
  void SetGeometry(const Rect& track, int contentLength, int viewLength);
  int offset() const { return offset_; }
  // Clamps to 0..content-view; returns whether it changed.
  bool SetOffset(int offset);
  bool IsNeeded() const { return content_ > view_ && view_ > 0; }
  const Rect& track() const { return track_; }
  Rect ThumbRect() const;

  // Mouse on the bar; return whether the event was used (and the bar wants a repaint).
  bool OnPress(Point p);
  bool OnDrag(Point p);
  void OnRelease();
  void SetHot(bool hot) { hot_ = hot; }
  bool dragging() const { return dragging_; }

  void Paint(cairo_t* cr);

 private:
  ControlOwner* owner_;
  int width_ = 14;
  ImageSpec thumbNormal_;
  ImageSpec thumbHot_;
  ImageSpec thumbPushed_;
  ImageSpec bkNormal_;
  ImageSpec bkHot_;
  Rect track_;
  int content_ = 0;
  int view_ = 0;
  int offset_ = 0;
  bool hot_ = false;
  bool dragging_ = false;
  int dragStartY_ = 0;
  int dragStartOffset_ = 0;
};

}  // namespace toolkit
