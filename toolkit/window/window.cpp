#include "toolkit/window/window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/folder_path.h"
#include "threads/thread_checker.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/control_factory.h"
#include "toolkit/loader/layout_loader.h"
#include "toolkit/markup/values.h"
#include "toolkit/paint/image_painter.h"
#include "toolkit/paint/shapes.h"
#include "toolkit/skin/skin_path.h"
#include "toolkit/toolkit.h"
#include "toolkit/window/focus_order.h"

namespace toolkit {
namespace {

// Logical pixels, scaled by DpiScale where the shadow is measured.
constexpr int kShadowWidth = 14;
constexpr int kShadowCorner = 30;
// Relative to the window's skin folder: Create and LoadImage both join it to skinDir_.
constexpr const char* kShadowImage = "../public/bk/bk_shadow.png";

// X keysyms, which GTK hosts deliver.
constexpr unsigned kKeyTab = 0xff09;
constexpr unsigned kKeyKeypadTab = 0xff89;
constexpr unsigned kKeyLeftTab = 0xfe20;  // Shift+Tab
constexpr unsigned kKeyReturn = 0xff0d;
constexpr unsigned kKeyKeypadEnter = 0xff8d;
constexpr unsigned kKeyEscape = 0xff1b;

// The focus ring: a rounded line of this width (logical pixels) drawn this far outside the
// control.
constexpr int kFocusRingWidth = 2;
constexpr int kFocusRingGap = 2;
constexpr int kFocusRingRadius = 3;

// Walks up the parents from the candidate, so a null candidate is inside nothing and the answer is
// false.
bool IsSelfOrInside(const Control* candidate, const Control* container) {
  for (const Control* c = candidate; c != nullptr; c = c->parent()) {
    if (c == container) return true;
  }
  return false;
}

}  // namespace

Window::Window(Toolkit& toolkit) : toolkit_(toolkit), scalePercent_(toolkit.scale_percent()) {}

Window::~Window() {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  // Controls tell the window they are going while it is still whole.
  root_.reset();
  if (host_) host_->Destroy();
  host_.reset();
}

bool Window::Create(Window* owner, std::string title) {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  createError_.clear();
  owner_ = owner;
  title_ = std::move(title);
  skinDir_ = JoinSkinPath(toolkit_.theme_root(), GetSkinFolder());
  platform::AddTrailingSlash(skinDir_, platform::EmptyFolder::kStaysEmpty);
  const std::string layoutPath = JoinSkinPath(skinDir_, GetSkinFile());
  const auto xml = toolkit_.ReadFile(layoutPath);
  if (!xml) {
    createError_ = "layout file not found in the skin: " + layoutPath;
    return false;
  }
  LayoutLoadResult loaded = LoadLayout(*xml, this);
  if (!loaded.layout) {
    createError_ = layoutPath + ": " + loaded.error;
    return false;
  }
  root_ = std::move(loaded.layout->root);
  bodySize_ = loaded.layout->size;
  caption_ = loaded.layout->caption;
  needsLayout_ = true;

  // The first paint needs these images at once; they decode on another thread while the
  // system window is being built.
  std::vector<std::string> images;
  if (shadowAttached_) images.push_back(kShadowImage);  // the host is not there yet to ask
  if (root_) root_->ListPaintImages(images);
  for (std::string& image : images) {
    image = JoinSkinPath(skinDir_, image);
    if (WantedPixelRatio() == 2) image = HighDensityName(image);
  }
  toolkit_.PrefetchImages(images);

  host_ = toolkit_.CreateHost(*this);
  host_->SetTitle(title_);
  ApplyWindowSize();
  InitWindow();
  return true;
}

std::unique_ptr<Control> Window::CreateControl(std::string_view tag) {
  std::unique_ptr<Control> control = toolkit::CreateControl(tag);
  if (control) control->AttachOwner(this);
  return control;
}

int Window::DpiScale(int logical) const { return ScaleValue(logical, scalePercent_); }

// Before the host exists a compositor is assumed, so sizes worked out that early include the
// shadow.
bool Window::shadow_shown() const { return shadowAttached_ && (!host_ || host_->IsComposited()); }

int Window::shadow_width() const { return shadow_shown() ? DpiScale(kShadowWidth) : 0; }

Rect Window::body_rect() const {
  const int s = shadow_width();
  return Rect::FromXywh(s, s, bodySize_.width, bodySize_.height);
}

// The shadow lies on both sides: at 100 % a body of 400 x 300 gives a window of 428 x 328, or 400
// x 300 when no shadow is shown.
Size Window::window_size() const {
  const int s = shadow_width();
  return {bodySize_.width + 2 * s, bodySize_.height + 2 * s};
}

Rect Window::caption_rect() const {
  const Rect body = body_rect();
  // The caption's left and right are insets from the body's sides, while its top and bottom are
  // both measured from the body's top. With a body from x 14 to 414, a right of 50 ends the
  // caption at 364; a bottom of 30 under a body top of 14 ends it at 44.
  return {body.left + caption_.left, body.top + caption_.top, body.right - caption_.right, body.top + caption_.bottom};
}

void Window::ApplyWindowSize() {
  if (!host_) return;
  host_->SetSize(window_size());
  host_->SetInputRect(body_rect());
  // The controls move only with the body; the shadow around it is repainted either way.
  if (body_rect() != arrangedBody_) needsLayout_ = true;
  InvalidateAll();
}

void Window::SetShadowAttached(bool attached) {
  if (attached == shadowAttached_) return;
  shadowAttached_ = attached;
  ApplyWindowSize();
}

void Window::OnCompositingChanged() {
  if (!host_ || closed_) return;
  // The shadow width the window had is worked out from the state before the change.
  const int after = shadow_width();
  // The state has flipped, so the old width is the opposite of the new one. The window then moves
  // by the difference to keep the body still on the screen: losing a 14 pixel shadow at x 100
  // moves the window to 114, where the body already was.
  const int before = shadowAttached_ ? (after == 0 ? DpiScale(kShadowWidth) : 0) : 0;
  ApplyWindowSize();
  if (before != after && host_->IsShown()) {
    const Point pos = host_->Position();
    host_->Move({pos.x + before - after, pos.y + before - after});
  }
}

void Window::CenterWindow() {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (!host_) return;
  const Size size = window_size();
  const Rect work = host_->WorkArea();
  Point pos{work.left + (work.width() - size.width) / 2, work.top + (work.height() - size.height) / 2};
  if (owner_ != nullptr && owner_->host_ && owner_->host_->IsShown()) {
    const Point ownerPos = owner_->host_->Position();
    const Size ownerSize = owner_->window_size();
    pos = {ownerPos.x + (ownerSize.width - size.width) / 2, ownerPos.y + (ownerSize.height - size.height) / 2};
  }
  pos.x = std::max(work.left, std::min(pos.x, work.right - size.width));
  pos.y = std::max(work.top, std::min(pos.y, work.bottom - size.height));
  host_->Move(pos);
}

void Window::ShowWindow(bool show, bool takeFocus) {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (!host_ || closed_) return;
  if (!show) {
    host_->Hide();
    return;
  }
  host_->Show(takeFocus);
  // While the system maps the window, the controls are laid out (their text measured, the faces
  // loaded): the first paint then only paints.
  EnsureLayout();
}

void Window::ShowModal(std::function<void(int)> onClosed) {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (!host_ || closed_) return;
  modal_ = true;
  onModalClosed_ = std::move(onClosed);
  if (owner_ != nullptr) {
    owner_->SetEnabled(false);
    host_->SetModalFor(owner_->host_.get());
  }
  host_->Show(true);
}

void Window::Close(int code) {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (closed_) return;
  closed_ = true;
  closeCode_ = code;
  if (modal_ && owner_ != nullptr) {
    // The owner comes back before the popup goes, so the focus lands on it and not on whatever
    // window the system would pick.
    owner_->SetEnabled(true);
    owner_->BringToForeground();
  }
  hot_ = captured_ = focused_ = nullptr;
  if (host_) host_->Destroy();
  if (onModalClosed_) {
    auto callback = std::move(onModalClosed_);
    onModalClosed_ = nullptr;
    callback(code);
  }
  toolkit_.OnWindowClosed(this);
}

void Window::SetTitle(std::string title) {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  title_ = std::move(title);
  if (host_) host_->SetTitle(title_);
}

void Window::SetIcon(std::string_view pngBytes) {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (host_) host_->SetIcon(pngBytes);
}

void Window::BringToForeground() {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (host_ && !closed_) host_->BringToForeground();
}

void Window::SetEnabled(bool enabled) {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) {
    if (captured_ != nullptr) captured_->OnMouse({MouseEvent::Type::kLeave, {}, 1, 0});
    captured_ = nullptr;
    SetHotControl(nullptr);
  }
}

Control* Window::FindControl(std::string_view name) const { return root_ ? root_->FindControl(name) : nullptr; }

std::vector<Control*> Window::FindControls(std::string_view name) const {
  std::vector<Control*> out;
  if (root_) root_->FindAll(name, out);
  return out;
}

void Window::EnsureLayout() {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (!root_) return;
  if (needsLayout_) {
    needsLayout_ = false;
    arrangedBody_ = body_rect();
    root_->Arrange(arrangedBody_);
  }
  ResolveFocus();
}

void Window::Paint(cairo_t* cr, const Rect& dirty) {
  EnsureLayout();
  cairo_save(cr);
  // The window's ground, cleared for the shadow's translucency and white where nothing blends
  // with the desktop, is left out where the controls paint every pixel opaque anyway: the
  // display server then draws one full-window fill or two less.
  const bool covered = !shadow_shown() && root_ && root_->CoversOpaquely(dirty);
  if (!covered) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  if (host_ && !host_->IsComposited() && !covered) {
    // Nothing blends with the desktop: every pixel is opaque, the body on white.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  if (shadow_shown()) {
    ImageSpec shadow;
    shadow.file = kShadowImage;
    shadow.corner = {kShadowCorner, kShadowCorner, kShadowCorner, kShadowCorner};
    const Size size = window_size();
    DrawImage(cr, LoadImage(shadow.file), shadow, {0, 0, size.width, size.height}, scalePercent_);
    // The shadow image's middle is the body's place; the body paints over it, so it is cleared
    // here to keep a translucent middle from tinting the body's own translucent pixels.
    const Rect body = body_rect();
    cairo_save(cr);
    cairo_rectangle(cr, body.left, body.top, body.width(), body.height());
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  if (root_) root_->Paint(cr, dirty);
  PaintFocusRing(cr);
  cairo_restore(cr);
}

void Window::PaintFocusRing(cairo_t* cr) {
  if (!focusVisible_ || focused_ == nullptr || !focused_->IsShownInWindow() || focused_->rect().IsEmpty()) return;
  const double width = DpiScale(kFocusRingWidth);
  // The line is stroked around its middle, so half its width is added to the gap. At 100 % the
  // path runs 2 + 1 = 3 pixels outside the control and the line covers 2 to 4; the corner radius
  // grows by the same 3, to 6.
  const double out = DpiScale(kFocusRingGap) + width / 2;
  const Rect r = focused_->rect();
  const double radius = DpiScale(kFocusRingRadius) + out;
  cairo_save(cr);
  RoundedRectPath(cr, r.left - out, r.top - out, r.width() + 2 * out, r.height() + 2 * out, radius, radius);
  cairo_set_source_rgba(cr, RedOf(focusRingColour_), GreenOf(focusRingColour_), BlueOf(focusRingColour_),
                        AlphaOf(focusRingColour_));
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// --- keyboard

void Window::SetDefaultButtons(std::vector<std::string> names) {
  defaultButtons_ = std::move(names);
  ResolveFocus();
}

void Window::SetFocusRingColour(std::string_view colour) {
  // A colour that does not parse leaves the ring's colour as it was.
  if (auto c = ParseColour(colour, &toolkit_.globals())) focusRingColour_ = *c;
  InvalidateAll();
}

void Window::ResolveFocus() {
  // A focus already set is kept. Otherwise the first default button that is focusable and shown
  // gets it, with the names tried in the order given to SetDefaultButtons.
  if (focused_ != nullptr || !root_) return;
  for (const std::string& name : defaultButtons_) {
    for (Control* c : FindControls(name)) {
      if (c->IsFocusable() && c->IsShownInWindow()) {
        // Only the control changes: this runs while painting, and the system focus stays with
        // whichever window has it (a popup over this one, for instance).
        focused_ = c;
        if (focusVisible_) InvalidateAll();
        if (host_) host_->ControlsChanged();
        return;
      }
    }
  }
}

void Window::MoveFocus(bool forward) {
  if (!root_) return;
  EnsureLayout();
  // The order is worked out afresh for each step, so it follows controls that were shown, hidden
  // or removed. When there is no next control the focus stays where it is.
  if (Control* next = NextInFocusOrder(FocusOrder(root_.get()), focused_, forward)) RequestFocus(next);
}

bool Window::ActivateControl(Control* control) {
  auto* button = dynamic_cast<Button*>(control);
  // The button has to be shown and still belong to this window's tree; a closed or disabled window
  // activates nothing.
  if (button == nullptr || closed_ || !enabled_ || !button->IsShownInWindow() || !IsSelfOrInside(button, root_.get())) {
    return false;
  }
  // Activate runs the click handlers, which may close or destroy anything.
  button->Activate();
  return true;
}

bool Window::OnKeyDown(const WindowMessage& message) {
  if (!enabled_ || !root_) return false;
  EnsureLayout();
  const unsigned key = message.keyval;
  if (key == kKeyEscape) {
    WindowMessage close;
    close.kind = MessageKind::kCloseRequest;
    close.time = message.time;
    // Sent through Dispatch and not straight to Close, so MessageFilter sees Escape as a close
    // request and can take it.
    Dispatch(close);
    return true;
  }
  // Any key but Escape brings up the focus ring; the next mouse press hides it again.
  if (!focusVisible_) {
    focusVisible_ = true;
    InvalidateAll();
  }
  if (key == kKeyTab || key == kKeyKeypadTab || key == kKeyLeftTab) {
    MoveFocus(key != kKeyLeftTab);
    return true;
  }
  // A shown focused control gets the key alone, Enter included, and its answer is final. The
  // default buttons below are tried only without one.
  if (focused_ != nullptr && focused_->IsShownInWindow()) return focused_->OnKey(key);
  if (key == kKeyReturn || key == kKeyKeypadEnter) {
    for (const std::string& name : defaultButtons_) {
      for (Control* c : FindControls(name)) {
        if (c->IsShownInWindow()) return ActivateControl(c);
      }
    }
  }
  return false;
}

void Window::InvalidateAll() {
  if (!host_ || closed_) return;
  const Size size = window_size();
  host_->Invalidate({0, 0, size.width, size.height});
  host_->ControlsChanged();
}

// --- ControlOwner

const GlobalResources& Window::globals() const { return toolkit_.globals(); }

const StringTable* Window::strings() const { return &toolkit_.strings(); }

SkinImage Window::LoadImage(std::string_view file) {
  const std::string path = JoinSkinPath(skinDir_, file);
  // The dense picture is returned with its ratio of 2, so the painter can tell its pixels from
  // those of the ordinary set.
  if (WantedPixelRatio() == 2) {
    if (cairo_surface_t* dense = toolkit_.LoadImage(HighDensityName(path))) return {dense, 2};
  }
  // Without a twin the picture is scaled up from its one set.
  return {toolkit_.LoadImage(path), 1};
}

// The two scales multiply: a window at 150 % with text at 120 % gives 180 %.
int Window::text_scale_percent() const { return ScaleValue(scalePercent_, toolkit_.text_scale_percent()); }

void Window::InvalidateRect(const Rect& rect) {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (!host_ || closed_) return;
  if (!rect.IsEmpty()) host_->Invalidate(rect);
  host_->ControlsChanged();
}

void Window::RequestLayout() {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  needsLayout_ = true;
  InvalidateAll();
}

// Null takes the focus away, though the next EnsureLayout may hand it to a default button. The
// system focus is asked for only while the window is shown.
void Window::RequestFocus(Control* control) {
  if (control == focused_) return;
  focused_ = control;
  // The ring moves: the old and the new place are both repainted.
  if (focusVisible_) InvalidateAll();
  if (host_) host_->ControlsChanged();
  if (control != nullptr && host_ && host_->IsShown()) host_->Focus();
}

// Anything inside the leaving control is dropped with it, found through the parent links, so this
// has to run while those still hold. No leave event is sent to a control that is going.
void Window::ForgetControl(const Control* control) {
  if (IsSelfOrInside(hot_, control)) hot_ = nullptr;
  if (IsSelfOrInside(captured_, control)) captured_ = nullptr;
  if (IsSelfOrInside(focused_, control)) focused_ = nullptr;
  if (host_) host_->ControlsChanged();
}

// --- messages

void Window::Dispatch(const WindowMessage& message) {
  THREADS_DCHECK_ON(toolkit_.ui_thread());
  if (closed_) return;
  if (MessageFilter(message)) return;
  HandleMessage(message);
}

bool Window::HandleMessage(const WindowMessage& message) {
  switch (message.kind) {
    case MessageKind::kCloseRequest:
      // A window behind a modal popup does not close under it.
      if (enabled_) Close(0);
      return true;
    case MessageKind::kMouseMove:
      OnMouseMove(message);
      return true;
    case MessageKind::kMouseDown:
      OnMouseDown(message);
      return true;
    case MessageKind::kMouseUp:
      OnMouseUp(message);
      return true;
    case MessageKind::kMouseWheel:
      OnMouseWheel(message);
      return true;
    case MessageKind::kMouseLeave:
      // During a press the pointer may leave the window and come back, so the captured control's
      // state is left to OnMouseMove and OnMouseUp.
      if (captured_ == nullptr) SetHotControl(nullptr);
      return true;
    case MessageKind::kKeyDown:
      return OnKeyDown(message);
    case MessageKind::kFocusIn:
    case MessageKind::kFocusOut:
      return false;
  }
  return false;
}

void Window::SetHotControl(Control* control) {
  if (control == hot_) return;
  Control* previous = hot_;
  // Stored before the events go out, so a handler that asks for the same control again returns at
  // the top instead of repeating them.
  hot_ = control;
  if (previous != nullptr) previous->OnMouse({MouseEvent::Type::kLeave, {}, 1, 0});
  if (hot_ != nullptr) hot_->OnMouse({MouseEvent::Type::kEnter, {}, 1, 0});
  if (host_ && !closed_) host_->SetCursor(hot_ != nullptr ? hot_->cursor() : CursorKind::kArrow);
}

void Window::OnMouseMove(const WindowMessage& message) {
  if (!enabled_ || !root_) return;
  EnsureLayout();
  if (captured_ != nullptr) {
    // While a control holds the mouse it stays hot only under the pointer, so a button shows
    // its pushed look only where releasing would click it.
    Control* captured = captured_;
    SetHotControl(captured->rect().Contains(message.pos) ? captured : nullptr);
    // Checked again because the enter or leave just sent may have ended the capture.
    if (captured_ != nullptr) captured_->OnMouse({MouseEvent::Type::kMove, message.pos, message.button, 0});
    return;
  }
  SetHotControl(root_->FindControlAt(message.pos));
  if (hot_ != nullptr) hot_->OnMouse({MouseEvent::Type::kMove, message.pos, message.button, 0});
}

void Window::OnMouseDown(const WindowMessage& message) {
  if (!enabled_ || !root_) return;
  EnsureLayout();
  Control* hit = root_->FindControlAt(message.pos);
  SetHotControl(hit);
  if (focusVisible_) {
    focusVisible_ = false;
    InvalidateAll();
  }
  // A control that takes the mouse wins over the caption, so a button placed there is clicked and
  // does not drag the window.
  if (hit == nullptr || !hit->TakesMouse()) {
    if (message.button == 1 && caption_rect().Contains(message.pos) && host_) {
      host_->BeginMoveDrag(message);
      return;
    }
    // Outside the caption a label under the press shows its pushed look until the release.
    if (hit != nullptr) {
      captured_ = hit;
      hit->OnMouse({MouseEvent::Type::kDown, message.pos, message.button, 0});
    }
    return;
  }
  if (hit->IsFocusable()) RequestFocus(hit);
  captured_ = hit;
  hit->OnMouse({MouseEvent::Type::kDown, message.pos, message.button, 0});
}

void Window::OnMouseUp(const WindowMessage& message) {
  if (!root_) return;
  Control* captured = captured_;
  // Released before the handlers run and even in a disabled window, so no press is left held.
  captured_ = nullptr;
  // The click handlers run inside OnMouse and may hide, remove or close anything; nothing of the
  // old state is touched after it.
  if (captured != nullptr && enabled_) captured->OnMouse({MouseEvent::Type::kUp, message.pos, message.button, 0});
  if (closed_ || !enabled_) return;
  EnsureLayout();
  // The layout may have changed under a still pointer, so the control now beneath it is looked up
  // afresh.
  SetHotControl(root_->FindControlAt(message.pos));
}

void Window::OnMouseWheel(const WindowMessage& message) {
  if (!enabled_ || !root_) return;
  EnsureLayout();
  // The wheel goes to the innermost control first and climbs through its parents until one reports
  // it handled, so a list can scroll with the pointer over one of its items.
  for (Control* c = root_->FindControlAt(message.pos); c != nullptr; c = c->parent()) {
    if (c->OnMouse({MouseEvent::Type::kWheel, message.pos, 0, message.wheelDelta})) return;
  }
}

std::optional<std::pair<std::string, Rect>> Window::ToolTipAt(Point pos) {
  if (!root_ || !enabled_) return std::nullopt;
  EnsureLayout();
  for (Control* c = root_->FindControlAt(pos); c != nullptr; c = c->parent()) {
    // The nearest control with a tooltip wins, and the rectangle is that control's own, which may
    // be a parent of the one under the pointer.
    if (!c->tooltip().empty()) return std::make_pair(c->ShownToolTip(), c->rect());
  }
  return std::nullopt;
}

}  // namespace toolkit
