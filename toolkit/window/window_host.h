#pragma once

#include <string>
#include <string_view>

#include "toolkit/controls/control.h"
#include "toolkit/geometry/geometry.h"

namespace toolkit {

struct WindowMessage;

// What a window needs from the system that shows it: a GTK toplevel for people, an image in
// memory for tests. Coordinates are window pixels; positions and the work area are screen
// pixels at the same density (device pixels).
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetSize(Size size) = 0;
  virtual void Move(Point topLeft) = 0;
  virtual Point Position() const = 0;
  // The work area of the monitor that shows the window (or would show it).
  virtual Rect WorkArea() const = 0;
  virtual void Show(bool activate) = 0;
  virtual void Hide() = 0;
  virtual bool IsShown() const = 0;
  // Keeps the window above `owner` and blocks input to the application's other windows.
  virtual void SetModalFor(WindowHost* owner) = 0;
  virtual void Invalidate(const Rect& rect) = 0;
  virtual void SetCursor(CursorKind cursor) = 0;
  // PNG bytes; an image that does not decode is ignored.
  virtual void SetIcon(std::string_view pngBytes) = 0;
  virtual void BringToForeground() = 0;
  virtual void Focus() = 0;
  // A press in the caption band: the system moves the window with the mouse.
  virtual void BeginMoveDrag(const WindowMessage& press) = 0;
  // Mouse input outside `rect` (the drop shadow) falls through to what is below.
  virtual void SetInputRect(const Rect& rect) = 0;
  // Whether translucent pixels blend with what is behind the window (a compositor runs). Without
  // one they would show black, so the window then draws none: no shadow, an opaque body.
  virtual bool IsComposited() const = 0;
  // The controls changed: their tree, a state, a text or the focus (every change a control
  // repaints for, and every control that goes). Views of the controls other than the painting,
  // such as what assistive technology is shown, catch up.
  virtual void ControlsChanged() {}
  // The system window goes away; no message arrives after this.
  virtual void Destroy() = 0;
};

}  // namespace toolkit
