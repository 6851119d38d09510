#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/paint/cairo_ptr.h"
#include "toolkit/window/window_host.h"

typedef struct _GtkWidget GtkWidget;

namespace toolkit {

class Window;

// Opens the GTK display once for the process; false when there is none (no DISPLAY / Wayland).
bool InitGtk();

struct DisplayScale {
  int scalePercent = 100;      // device pixels per logical pixel: GDK_SCALE or the desktop's
  int textScalePercent = 100;  // the desktop's font resolution over 96 DPI (Xft.dpi)
};
// An image of that format and size whose pixels the X server shares with the program (MIT-SHM): a
// picture drawn from it is copied within the server, where an ordinary image is first copied
// into shared memory by the program, page by page, each time it is sent. Null where the display
// is not X11 or shares no memory with the program.
SurfacePtr NewDisplayImage(cairo_format_t format, int width, int height);

// The scales of the opened display (its primary monitor); 100 % each where it says nothing.
DisplayScale QueryDisplayScale();

// A borderless GTK 3 toplevel with an RGBA visual, painted entirely by the window (so the drop
// shadow is translucent where a compositor runs; where none runs the window draws no shadow and
// its bounding shape is the body). Its events become WindowMessages; they are
// pumped by the UI loop, which runs on GLib's default context.
class GtkHost final : public WindowHost {
 public:
  explicit GtkHost(Window& window);
  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  void SetTitle(const std::string& title) override;
  void SetSize(Size size) override;
  void Move(Point topLeft) override;
  Point Position() const override;
  Rect WorkArea() const override;
  void Show(bool activate) override;
  void Hide() override;
  bool IsShown() const override;
  void SetModalFor(WindowHost* owner) override;
  void Invalidate(const Rect& rect) override;
  void SetCursor(CursorKind cursor) override;
  void SetIcon(std::string_view pngBytes) override;
  void BringToForeground() override;
  void Focus() override;
  void BeginMoveDrag(const WindowMessage& press) override;
  void SetInputRect(const Rect& rect) override;
  bool IsComposited() const override;
  void ControlsChanged() override;
  void Destroy() override;

  GtkWidget* widget() const { return widget_; }

 private:
  // The input shape, and without a compositor the bounding shape too: the window is its body.
  void ApplyInputRect();
  void OnCompositedChanged();
  int DeviceScale() const;
  // Until the first frame the window is not told that the pointer entered it.
  void HoldPointerEntryUntilDrawn();
  // The first "draw" of the window: a pending icon is set once that frame is out, and the
  // pointer's entry is asked for again.
  void OnDrawn();
  void OnMapped();
  void ApplyIcon(std::string_view pngBytes);

  Window& window_;
  GtkWidget* widget_ = nullptr;
  Rect inputRect_;
  bool hasInputRect_ = false;
  bool drawn_ = false;
  bool focusOnMap_ = false;  // shown to take the focus: asked again once mapped
  std::optional<std::string> pendingIcon_;  // set before the first frame, applied after it
  unsigned iconSource_ = 0;                 // the timeout source that applies it
  unsigned long compositedHandler_ = 0;     // on the screen, which outlives the window
};

}  // namespace toolkit
