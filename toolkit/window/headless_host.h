#pragma once

#include <string>

#include "toolkit/paint/cairo_ptr.h"
#include "toolkit/window/window_host.h"

namespace toolkit {

class Window;

// A host without a window system: it remembers what a system window would show (title,
// position, visibility, cursor, icon, modality) and paints the window into an ARGB image on
// request. Tests and the render tool drive it with HeadlessDriver.
class HeadlessHost final : public WindowHost {
 public:
  HeadlessHost(Window& window, Rect workArea);

  void SetTitle(const std::string& title) override { title_ = title; }
  void SetSize(Size size) override { size_ = size; }
  void Move(Point topLeft) override { position_ = topLeft; }
  Point Position() const override { return position_; }
  Rect WorkArea() const override { return workArea_; }
  void Show(bool activate) override;
  void Hide() override { shown_ = false; }
  bool IsShown() const override { return shown_; }
  void SetModalFor(WindowHost* owner) override { modalOwner_ = owner; }
  void Invalidate(const Rect& rect) override;
  void SetCursor(CursorKind cursor) override { cursor_ = cursor; }
  void SetIcon(std::string_view pngBytes) override;
  void BringToForeground() override { ++foregroundRequests_; }
  void Focus() override { focused_ = true; }
  void BeginMoveDrag(const WindowMessage& press) override;
  void SetInputRect(const Rect& rect) override { inputRect_ = rect; }
  void Destroy() override;
  bool IsComposited() const override { return composited_; }
  // Tests stand in for a screen without a compositor; the window is told as by a real host.
  void SetComposited(bool composited);

  // The window as it looks now, one image pixel per window pixel.
  SurfacePtr Render();

  const std::string& title() const { return title_; }
  Size size() const { return size_; }
  CursorKind cursor() const { return cursor_; }
  bool destroyed() const { return destroyed_; }
  bool has_icon() const { return hasIcon_; }
  bool focused() const { return focused_; }
  int foreground_requests() const { return foregroundRequests_; }
  int move_drags() const { return moveDrags_; }
  int invalidations() const { return invalidations_; }
  // The part of the window the last invalidation asked to repaint.
  const Rect& last_invalidated() const { return lastInvalidated_; }
  const WindowHost* modal_owner() const { return modalOwner_; }
  const Rect& input_rect() const { return inputRect_; }

 private:
  Window& window_;
  Rect workArea_;
  std::string title_;
  Size size_;
  Point position_;
  Rect inputRect_;
  bool shown_ = false;
  bool destroyed_ = false;
  bool hasIcon_ = false;
  bool focused_ = false;
  bool composited_ = true;
  CursorKind cursor_ = CursorKind::kArrow;
  WindowHost* modalOwner_ = nullptr;
  int foregroundRequests_ = 0;
  int moveDrags_ = 0;
  int invalidations_ = 0;
  Rect lastInvalidated_;
};

}  // namespace toolkit
