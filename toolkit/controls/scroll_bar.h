#pragma once

#include <cairo.h>

#include <chrono>
#include <functional>

#include "toolkit/controls/control_owner.h"
#include "toolkit/geometry/geometry.h"
#include "toolkit/markup/attribute_list.h"
#include "toolkit/paint/image_value.h"

namespace toolkit {

// The vertical scroll bar of a scrolling control: a track and a thumb whose length shows the
// visible share of the content. Styled by a class attribute list (width, thumb and track images
// per state); it has no arrow buttons. Not a control of the tree: its host control places it and
// forwards the mouse.
//
// With "fadealpha" true in its style the thumb is shown only while the mouse is over the host
// control (or drags the thumb): it fades in when the mouse comes and out when it goes.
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

  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFadeTime{200};
  bool fades() const { return fadeAlpha_; }
  // The mouse came over (true) or left (false) the host control.
  void SetHostHot(bool hot, Clock::time_point now = Clock::now());
  // The thumb's opacity at `now`, 0 to 255: always 255 without "fadealpha".
  int ThumbOpacity(Clock::time_point now) const;

  // True while the thumb is still fading: the host paints the bar again.
  bool Paint(cairo_t* cr, Clock::time_point now = Clock::now());

 private:
  ControlOwner* owner_;
  int width_ = 14;
  ImageSpec thumbNormal_;
  ImageSpec thumbHot_;
  ImageSpec thumbPushed_;
  ImageSpec bkNormal_;
  ImageSpec bkHot_;
  bool fadeAlpha_ = false;
  bool hostHot_ = false;
  int fadeFrom_ = 0;  // the opacity when the current fade began
  Clock::time_point fadeStart_{};
  Rect track_;
  int content_ = 0;
  int view_ = 0;
  int offset_ = 0;
  bool hot_ = false;
  bool dragging_ = false;
  int dragStartY_ = 0;
  int dragStartOffset_ = 0;

  bool ThumbWanted() const { return hostHot_ || dragging_; }
  // The opacity at `now` of the fade under way, heading for shown (`wanted`) or hidden.
  int OpacityToward(bool wanted, Clock::time_point now) const;
  // Starts a fade towards what ThumbWanted says, from the opacity of the moment.
  void Refade(bool wasWanted, Clock::time_point now);
};

}  // namespace toolkit
