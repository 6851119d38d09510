#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controls/box.h"
#include "toolkit/controls/control.h"
#include "toolkit/controls/control_owner.h"
#include "toolkit/window/window_host.h"
#include "toolkit/window/window_message.h"

namespace toolkit {

class Toolkit;

// A skinned window: its body is built from a layout file of the theme, and it carries a drop
// shadow around the body (14 logical pixels on every side, drawn from
// "../public/bk/bk_shadow.png" with corner 30), so the system window is the body plus the shadow.
// Control rectangles are window pixels, which include the shadow's offset.
//
// Subclasses name their class, skin folder and layout file, and may override the initialisation
// hook (called once the layout is built, during Create), the message filter (sees every message
// first and may swallow it) and the message handling (which falls back to this base).
//
// All of it runs on the UI thread (the toolkit's; Debug builds check it at the entry of what
// changes the window). What calls a window later (a posted task, a click handler) binds to the
// concrete window's weak pointer (threads/weak_ptr.h), whose factory is that class's last member.
class Window : private ControlOwner {
 public:
  explicit Window(Toolkit& toolkit);
  virtual ~Window();

  // Loads the layout from the skin (theme root + skin folder + layout file), builds the
  // controls, creates the (hidden) system window at the layout's size plus the shadow, then runs
  // InitWindow. `owner` may be null. False, with nothing created, when the layout cannot be read
  // or built. The images the first paint draws are handed to the toolkit to decode ahead (see
  // Toolkit::PrefetchImages) before the system window is created.
  bool Create(Window* owner, std::string title);
  // The reason the last Create failed.
  const std::string& create_error() const { return createError_; }

  // --- placement and showing
  // Centres the window over its owner when it has one that is shown, else in the work area of
  // the monitor; kept inside that work area.
  void CenterWindow();
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window modal to its owner: the owner takes no input until this window closes;
  // then the owner is enabled again and gets the focus, and `onClosed` runs with the close
  // code. Returns at once: the UI loop keeps running and posted tasks keep arriving.
  void ShowModal(std::function<void(int code)> onClosed = {});
  // Closes the window with a result code. The system window goes away; the object stays until
  // its owner (or the toolkit, see Toolkit::Adopt) destroys it.
  void Close(int code = 0);
  bool closed() const { return closed_; }
  std::optional<int> close_code() const { return closeCode_; }
  void SetTitle(std::string title);
  const std::string& title() const { return title_; }
  // Large and small icon from PNG bytes.
  void SetIcon(std::string_view pngBytes);
  void BringToForeground();
  // The drop shadow on or off (on by default); changes the window size. It is drawn only where a
  // compositor blends it with the desktop: on a screen without one the window is its body alone,
  // opaque and square.
  void SetShadowAttached(bool attached);
  bool shadow_attached() const { return shadowAttached_; }
  // Whether the shadow is drawn: attached, and the host composited.
  bool shadow_shown() const;
  // Called by the host when the screen gains or loses its compositor: the window takes or drops
  // its shadow, keeping its body where it is on the screen.
  void OnCompositingChanged();
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }

  // --- controls
  Control* root() const { return root_.get(); }
  // The first control of that name in layout order, also on hidden pages; nullptr if none.
  Control* FindControl(std::string_view name) const;
  template <typename T>
  T* FindControlAs(std::string_view name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  std::vector<Control*> FindControls(std::string_view name) const;
  // A new control of a layout element name, attached to this window so that attribute values
  // see the window's colours, classes and scale; add it to a box to show it.
  std::unique_ptr<Control> CreateControl(std::string_view tag);

  // --- keyboard: Tab and Shift+Tab move the focus through the controls in layout order (see
  // focus_order.h); Enter and Space go to the focused control; Escape is a close request, so the
  // window's own close handling decides what it means.
  // The window's main buttons by name, in order of preference. Whenever no control has the focus
  // (at first, or after a page switch hid the focused one) the first of them that is shown takes
  // it; Enter with nothing focused activates it.
  void SetDefaultButtons(std::vector<std::string> names);
  // The focus ring's colour in layout syntax: a colour name of the theme or "#AARRGGBB".
  void SetFocusRingColour(std::string_view colour);
  void MoveFocus(bool forward);
  // The focus ring shows from the first key the window handles until the next mouse press.
  bool focus_visible() const { return focusVisible_; }
  // Activates a shown button of this window as a click would; false (nothing done) when the
  // window takes no input or the control is hidden or no button.
  bool ActivateControl(Control* control);

  // --- geometry
  int scale_percent() const override { return scalePercent_; }
  int text_scale_percent() const override;
  // A logical pixel value scaled by the display scale (MulDiv rule).
  int DpiScale(int logical) const;
  int shadow_width() const;
  Size body_size() const { return bodySize_; }
  Rect body_rect() const;
  Size window_size() const;
  const Insets& caption() const { return caption_; }
  Rect caption_rect() const;
  // Lays out now if anything changed since the last layout.
  void EnsureLayout();

  // --- host side
  WindowHost* host() const { return host_.get(); }
  Window* owner() const { return owner_; }
  Toolkit& toolkit() const { return toolkit_; }
  // Paints the shadow and every control into `cr` (window pixels, origin at the window's top
  // left), limited to `dirty`.
  void Paint(cairo_t* cr, const Rect& dirty);
  // Entry point of every message from the host: the filter first, then HandleMessage.
  void Dispatch(const WindowMessage& message);
  // The tip to show at `pos` ("<n>" already turned into line breaks) and the rectangle it
  // belongs to.
  std::optional<std::pair<std::string, Rect>> ToolTipAt(Point pos);
  Control* hot_control() const { return hot_; }
  Control* focused_control() const override { return focused_; }

  // --- hooks
  virtual std::string GetWindowClassName() const = 0;
  virtual std::string GetSkinFolder() const = 0;
  virtual std::string GetSkinFile() const = 0;

 protected:
  virtual void InitWindow() {}
  // True swallows the message: nothing else sees it.
  virtual bool MessageFilter(const WindowMessage& message) {
    (void)message;
    return false;
  }
  // The window's own handling; overrides pass what they do not handle to this base, which
  // closes on a close request and runs the controls' mouse and keyboard handling.
  virtual bool HandleMessage(const WindowMessage& message);

 private:
  // ControlOwner
  const GlobalResources& globals() const override;
  const StringTable* strings() const override;
  SkinImage LoadImage(std::string_view file) override;
  void InvalidateRect(const Rect& rect) override;
  void RequestLayout() override;
  void RequestFocus(Control* control) override;
  void ForgetControl(const Control* control) override;

  void SetHotControl(Control* control);
  void OnMouseMove(const WindowMessage& message);
  void OnMouseDown(const WindowMessage& message);
  void OnMouseUp(const WindowMessage& message);
  void OnMouseWheel(const WindowMessage& message);
  void ApplyWindowSize();
  // The pixels per layout pixel of the picture set that suits the display scale: 2 from 150 %.
  int WantedPixelRatio() const { return scalePercent_ >= 150 ? 2 : 1; }
  bool OnKeyDown(const WindowMessage& message);
  // Gives the focus to the first shown default button when no control has it.
  void ResolveFocus();
  void PaintFocusRing(cairo_t* cr);
  void InvalidateAll();

  Toolkit& toolkit_;
  Window* owner_ = nullptr;
  std::unique_ptr<WindowHost> host_;
  std::unique_ptr<Control> root_;
  std::string skinDir_;
  std::string title_;
  std::string createError_;
  Size bodySize_;
  Insets caption_;
  int scalePercent_ = 100;
  bool shadowAttached_ = true;
  bool enabled_ = true;
  bool closed_ = false;
  bool modal_ = false;
  bool needsLayout_ = true;
  Rect arrangedBody_;  // the body the controls were last arranged in
  std::optional<int> closeCode_;
  std::function<void(int)> onModalClosed_;
  Control* hot_ = nullptr;
  Control* captured_ = nullptr;
  Control* focused_ = nullptr;
  std::vector<std::string> defaultButtons_;
  Argb focusRingColour_ = 0xff0167fe;
  bool focusVisible_ = false;
};

}  // namespace toolkit
