#include "toolkit/window/gtk_host.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "toolkit/window/accessibility.h"
#include "toolkit/window/window.h"
#include "toolkit/window/window_message.h"

namespace toolkit {
namespace {

GtkHost* HostOf(gpointer data) { return static_cast<GtkHost*>(data); }

// How long after the first frame the window icon is set.
constexpr guint kIconDelayMs = 250;

Point ToWindow(double x, double y, int scale) {
  return {static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale))};
}

// The atoms GDK and GTK look up one at a time while the first window is made, placed, shown and
// mapped: each lookup a round trip to the X server on the way to the first frame. Asked for here
// in one round trip, they are in Xlib's cache when GDK asks. The work area's atom is one only a
// window manager makes, which GDK looks up "only if it exists" at every placement of a window:
// Xlib remembers no atom that does not exist, so where no window manager runs each of those
// lookups went to the server. Made here, it exists and is remembered; GDK still finds no window
// manager and takes the screen as the work area.
void InternWindowAtoms() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  static const char* const kNames[] = {
      "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA",         "_MOTIF_WM_HINTS",
      "_NET_WM_OPAQUE_REGION",    "XdndAware",             "XdndProxy",
      "WM_STATE",                 "_GTK_THEME_VARIANT",    "_GTK_HIDE_TITLEBAR_WHEN_MAXIMIZED",
      "_GTK_EDGE_CONSTRAINTS",
  };
  Atom atoms[std::size(kNames)] = {};
  XInternAtoms(GDK_DISPLAY_XDISPLAY(display), const_cast<char**>(kNames), static_cast<int>(std::size(kNames)), False,
               atoms);
}

}  // namespace

bool InitGtk() {
  static const bool ok = [] {
    // Windows here are painted with cairo and never ask GDK for OpenGL, so GDK need not load the
    // system's GL driver to pick GL-capable visuals while it opens the display: with a software
    // renderer that alone is a third of the time to the first frame. A GDK_GL the user set stays.
    // Called on the UI thread before the window system or the installer starts a thread that
    // reads the environment.
    g_setenv("GDK_GL", "disable", FALSE);
    if (gtk_init_check(nullptr, nullptr) == FALSE) return false;
    InternWindowAtoms();
    // Creating the UI thread's font map starts fontconfig's set-up (reading its configuration and
    // font caches) on a thread of pango's own. Left to the first text measurement it would run
    // while the window waits to paint; started here it overlaps the theme's loading, which
    // creating the first GTK window does next.
    pango_cairo_font_map_get_default();
    return true;
  }();
  return ok;
}

SurfacePtr NewDisplayImage(cairo_format_t format, int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  Screen* screen = DefaultScreenOfDisplay(xdisplay);
  // The root window stands for the display: images similar to it are the display's.
  SurfacePtr root(cairo_xlib_surface_create(xdisplay, RootWindowOfScreen(screen), DefaultVisualOfScreen(screen), 1, 1));
  SurfacePtr image(cairo_surface_create_similar_image(root.get(), format, width, height));
  if (!image || cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(image.get());  // nothing pending: its pixels may be written from another thread
  return image;
}

DisplayScale QueryDisplayScale() {
  DisplayScale scale;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return scale;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) scale.scalePercent = 100 * std::clamp(gdk_monitor_get_scale_factor(monitor), 1, 8);
  // GTK's font resolution, in 1024ths of a dot per inch; -1 when the desktop sets none. It is
  // the text scale alone: a display scale the desktop sets is taken out of it already.
  gint dpi = -1;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
  if (dpi > 0) scale.textScalePercent = std::clamp(static_cast<int>(std::lround(dpi / 1024.0 / 96.0 * 100.0)), 50, 400);
  return scale;
}

// Signal handlers: each turns a GDK event into a message and hands it to the window. The window
// may close itself while handling one; Destroy disconnects every handler first, so nothing here
// runs for a destroyed host.
namespace {

struct Handlers {
  static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    Window& window = *static_cast<Window*>(data);
    const int scale = gtk_widget_get_scale_factor(widget);
    cairo_save(cr);
    if (scale != 1) cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    const Size size = window.window_size();
    // Only the controls in the region GTK asks for (a progress value changes a few lines).
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const Rect dirty = Rect{static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                            static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2))}
                           .Intersect({0, 0, size.width, size.height});
    if (!dirty.IsEmpty()) window.Paint(cr, dirty);
    cairo_restore(cr);
    return TRUE;
  }

  static gboolean Motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    WindowMessage m;
    m.kind = MessageKind::kMouseMove;
    m.pos = ToWindow(event->x, event->y, gtk_widget_get_scale_factor(widget));
    m.time = event->time;
    static_cast<Window*>(data)->Dispatch(m);
    gdk_event_request_motions(event);
    return TRUE;
  }

  static gboolean Button(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    // Double and triple clicks arrive as extra presses after the plain ones; they add nothing.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
    WindowMessage m;
    m.kind = event->type == GDK_BUTTON_PRESS ? MessageKind::kMouseDown : MessageKind::kMouseUp;
    m.pos = ToWindow(event->x, event->y, gtk_widget_get_scale_factor(widget));
    m.screenPos = {static_cast<int>(event->x_root), static_cast<int>(event->y_root)};
    m.button = static_cast<int>(event->button);
    m.time = event->time;
    static_cast<Window*>(data)->Dispatch(m);
    return TRUE;
  }

  static gboolean Scroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
    WindowMessage m;
    m.kind = MessageKind::kMouseWheel;
    m.pos = ToWindow(event->x, event->y, gtk_widget_get_scale_factor(widget));
    if (event->direction == GDK_SCROLL_UP) m.wheelDelta = 1;
    else if (event->direction == GDK_SCROLL_DOWN) m.wheelDelta = -1;
    else if (event->direction == GDK_SCROLL_SMOOTH) m.wheelDelta = -event->delta_y;
    if (m.wheelDelta == 0) return TRUE;
    static_cast<Window*>(data)->Dispatch(m);
    return TRUE;
  }

  static gboolean Leave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    if (event->mode != GDK_CROSSING_NORMAL) return FALSE;
    WindowMessage m;
    m.kind = MessageKind::kMouseLeave;
    static_cast<Window*>(data)->Dispatch(m);
    return FALSE;
  }

  static gboolean Key(GtkWidget*, GdkEventKey* event, gpointer data) {
    WindowMessage m;
    m.kind = MessageKind::kKeyDown;
    m.keyval = event->keyval;
    m.time = event->time;
    static_cast<Window*>(data)->Dispatch(m);
    return TRUE;
  }

  static gboolean Delete(GtkWidget*, GdkEvent*, gpointer data) {
    WindowMessage m;
    m.kind = MessageKind::kCloseRequest;
    static_cast<Window*>(data)->Dispatch(m);
    return TRUE;  // the window decides; GTK never destroys it on its own
  }

  static gboolean Focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    WindowMessage m;
    m.kind = event->in ? MessageKind::kFocusIn : MessageKind::kFocusOut;
    static_cast<Window*>(data)->Dispatch(m);
    return FALSE;
  }

  static gboolean QueryTooltip(GtkWidget* widget, gint x, gint y, gboolean, GtkTooltip* tooltip, gpointer data) {
    const int scale = gtk_widget_get_scale_factor(widget);
    const auto tip = static_cast<Window*>(data)->ToolTipAt({x * scale, y * scale});
    if (!tip) return FALSE;
    gtk_tooltip_set_text(tooltip, tip->first.c_str());
    const Rect r = tip->second;
    GdkRectangle area{r.left / scale, r.top / scale, r.width() / scale, r.height() / scale};
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
  }
};

}  // namespace

GtkHost::GtkHost(Window& window) : window_(window) {
  widget_ = NewAccessibleToplevel(window);
  g_object_ref_sink(widget_);
  GtkWindow* w = GTK_WINDOW(widget_);
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_resizable(w, FALSE);
  gtk_widget_set_app_paintable(widget_, TRUE);
  gtk_window_set_role(w, window.GetWindowClassName().c_str());
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget_))) {
    gtk_widget_set_visual(widget_, visual);
  }
  gtk_widget_add_events(widget_, GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_PRESS_MASK |
                                     GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
  gtk_widget_set_can_focus(widget_, TRUE);
  gtk_widget_set_has_tooltip(widget_, TRUE);

  gpointer target = &window_;
  // Before the window's own handler, which ends the emission.
  g_signal_connect_swapped(widget_, "draw", G_CALLBACK(+[](gpointer host) -> gboolean {
                             HostOf(host)->OnDrawn();
                             return FALSE;
                           }),
                           this);
  g_signal_connect(widget_, "draw", G_CALLBACK(Handlers::Draw), target);
  g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(Handlers::Motion), target);
  g_signal_connect(widget_, "button-press-event", G_CALLBACK(Handlers::Button), target);
  g_signal_connect(widget_, "button-release-event", G_CALLBACK(Handlers::Button), target);
  g_signal_connect(widget_, "scroll-event", G_CALLBACK(Handlers::Scroll), target);
  g_signal_connect(widget_, "leave-notify-event", G_CALLBACK(Handlers::Leave), target);
  g_signal_connect(widget_, "key-press-event", G_CALLBACK(Handlers::Key), target);
  g_signal_connect(widget_, "delete-event", G_CALLBACK(Handlers::Delete), target);
  g_signal_connect(widget_, "focus-in-event", G_CALLBACK(Handlers::Focus), target);
  g_signal_connect(widget_, "focus-out-event", G_CALLBACK(Handlers::Focus), target);
  g_signal_connect(widget_, "query-tooltip", G_CALLBACK(Handlers::QueryTooltip), target);
  g_signal_connect_swapped(widget_, "map-event", G_CALLBACK(+[](gpointer host) -> gboolean {
                             HostOf(host)->OnMapped();
                             return FALSE;
                           }),
                           this);
  g_signal_connect_swapped(widget_, "realize", G_CALLBACK(+[](gpointer host) {
                             HostOf(host)->SetInputRect(HostOf(host)->inputRect_);
                             HostOf(host)->HoldPointerEntryUntilDrawn();
                           }),
                           this);
  compositedHandler_ = g_signal_connect_swapped(gtk_widget_get_screen(widget_), "composited-changed",
                                                G_CALLBACK(+[](gpointer host) { HostOf(host)->OnCompositedChanged(); }),
                                                this);
}

bool GtkHost::IsComposited() const {
  return widget_ != nullptr && gdk_screen_is_composited(gtk_widget_get_screen(widget_)) != FALSE;
}

void GtkHost::OnCompositedChanged() {
  if (!widget_) return;
  window_.OnCompositingChanged();
  ApplyInputRect();
}

GtkHost::~GtkHost() { Destroy(); }

int GtkHost::DeviceScale() const { return widget_ ? std::max(1, gtk_widget_get_scale_factor(widget_)) : 1; }

void GtkHost::SetTitle(const std::string& title) {
  if (widget_) gtk_window_set_title(GTK_WINDOW(widget_), title.c_str());
}

void GtkHost::SetSize(Size size) {
  if (!widget_) return;
  const int s = DeviceScale();
  gtk_widget_set_size_request(widget_, size.width / s, size.height / s);
  gtk_window_resize(GTK_WINDOW(widget_), size.width / s, size.height / s);
}

// The window works in device pixels throughout; GDK places windows in logical ones.
void GtkHost::Move(Point topLeft) {
  const int s = DeviceScale();
  if (widget_) gtk_window_move(GTK_WINDOW(widget_), topLeft.x / s, topLeft.y / s);
}

Point GtkHost::Position() const {
  Point p;
  if (widget_) gtk_window_get_position(GTK_WINDOW(widget_), &p.x, &p.y);
  const int s = DeviceScale();
  return {p.x * s, p.y * s};
}

Rect GtkHost::WorkArea() const {
  GdkDisplay* display = widget_ ? gtk_widget_get_display(widget_) : gdk_display_get_default();
  if (display == nullptr) return {0, 0, 1280, 800};
  GdkMonitor* monitor = nullptr;
  if (widget_ && gtk_widget_get_realized(widget_)) {
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(widget_));
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return {0, 0, 1280, 800};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const int s = widget_ ? DeviceScale() : std::max(1, gdk_monitor_get_scale_factor(monitor));
  return Rect::FromXywh(area.x * s, area.y * s, area.width * s, area.height * s);
}

void GtkHost::Show(bool activate) {
  if (!widget_) return;
  gtk_window_set_focus_on_map(GTK_WINDOW(widget_), activate ? TRUE : FALSE);
  focusOnMap_ = activate;
  if (activate) gtk_window_present(GTK_WINDOW(widget_));
  else gtk_widget_show(widget_);
  // The request leaves now, so the display server maps the window while this thread goes on.
  gdk_display_flush(gtk_widget_get_display(widget_));
}

void GtkHost::OnMapped() {
  // On X11, asking for the focus before the window is on the screen does nothing where no window
  // manager hands it over (a bare X server, a kiosk): the keyboard would stay with the window
  // below, so a popup would not see its Escape. Asked again once mapped, it lands. On Wayland
  // the compositor alone decides.
  if (!focusOnMap_ || !widget_) return;
  focusOnMap_ = false;
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget_))) return;
  if (GdkWindow* window = gtk_widget_get_window(widget_)) gdk_window_focus(window, gtk_get_current_event_time());
}

void GtkHost::Hide() {
  if (widget_) gtk_widget_hide(widget_);
}

bool GtkHost::IsShown() const { return widget_ && gtk_widget_get_visible(widget_); }

void GtkHost::SetModalFor(WindowHost* owner) {
  if (!widget_) return;
  auto* gtkOwner = dynamic_cast<GtkHost*>(owner);
  if (gtkOwner != nullptr && gtkOwner->widget_ != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(widget_), GTK_WINDOW(gtkOwner->widget_));
  }
  gtk_window_set_type_hint(GTK_WINDOW(widget_), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_modal(GTK_WINDOW(widget_), TRUE);
}

void GtkHost::Invalidate(const Rect& rect) {
  if (!widget_) return;
  const int s = DeviceScale();
  gtk_widget_queue_draw_area(widget_, rect.left / s, rect.top / s, (rect.width() + s - 1) / s + 1,
                             (rect.height() + s - 1) / s + 1);
}

void GtkHost::SetCursor(CursorKind cursor) {
  if (!widget_ || !gtk_widget_get_realized(widget_)) return;
  const char* name = cursor == CursorKind::kHand ? "pointer" : cursor == CursorKind::kIBeam ? "text" : "default";
  GdkCursor* c = gdk_cursor_new_from_name(gtk_widget_get_display(widget_), name);
  gdk_window_set_cursor(gtk_widget_get_window(widget_), c);
  if (c) g_object_unref(c);
}

void GtkHost::SetIcon(std::string_view pngBytes) {
  if (!widget_) return;
  if (drawn_) {
    pendingIcon_.reset();  // an older one still waiting for its idle turn must not win
    ApplyIcon(pngBytes);
    return;
  }
  // Decoding and scaling the icon takes as long as a good part of the first frame, and nothing
  // shows the icon before the window is on the screen: it is set a moment after the first frame,
  // once the display server has drawn that frame (the icon's pixels, over half a megabyte in the
  // window's properties, would otherwise keep the server busy while the frame waits).
  pendingIcon_ = std::string(pngBytes);
}

void GtkHost::HoldPointerEntryUntilDrawn() {
  // A window shown under the pointer (a centred window usually is) is told at once that the
  // pointer entered it, and GTK answers the first such event of the program by building its
  // tooltip machinery (a window from a template: about a millisecond), before the first frame.
  // The window's controls follow the pointer by its motion, never by its entry, so the entry is
  // not asked for until the first frame is drawn; the first motion then finds the pointer inside.
  GdkWindow* window = widget_ ? gtk_widget_get_window(widget_) : nullptr;
  if (drawn_ || window == nullptr) return;
  gdk_window_set_events(window, static_cast<GdkEventMask>(gdk_window_get_events(window) & ~GDK_ENTER_NOTIFY_MASK));
}

void GtkHost::OnDrawn() {
  if (drawn_) return;
  drawn_ = true;
  if (GdkWindow* window = gtk_widget_get_window(widget_)) {
    gdk_window_set_events(window, static_cast<GdkEventMask>(gdk_window_get_events(window) | GDK_ENTER_NOTIFY_MASK));
  }
  if (!pendingIcon_ || iconSource_ != 0) return;
  iconSource_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT_IDLE, kIconDelayMs,
      [](gpointer host) -> gboolean {
        GtkHost& self = *HostOf(host);
        self.iconSource_ = 0;
        if (self.pendingIcon_) {
          const std::string bytes = std::move(*self.pendingIcon_);
          self.pendingIcon_.reset();
          self.ApplyIcon(bytes);
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkHost::ApplyIcon(std::string_view pngBytes) {
  if (!widget_) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(pngBytes.data()), pngBytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr);
  if (!written) gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* icon = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (icon != nullptr) {
    // A large and a small icon, as task bars and title bars ask for both.
    GdkPixbuf* large = gdk_pixbuf_scale_simple(icon, 48, 48, GDK_INTERP_BILINEAR);
    GdkPixbuf* small = gdk_pixbuf_scale_simple(icon, 16, 16, GDK_INTERP_BILINEAR);
    GList* list = nullptr;
    list = g_list_append(list, icon);
    if (large) list = g_list_append(list, large);
    if (small) list = g_list_append(list, small);
    gtk_window_set_icon_list(GTK_WINDOW(widget_), list);
    g_list_free(list);
    if (large) g_object_unref(large);
    if (small) g_object_unref(small);
  }
  g_object_unref(loader);
}

void GtkHost::BringToForeground() {
  if (widget_ && gtk_widget_get_visible(widget_)) gtk_window_present(GTK_WINDOW(widget_));
}

void GtkHost::Focus() {
  if (widget_ && gtk_widget_get_visible(widget_)) gtk_window_present(GTK_WINDOW(widget_));
}

void GtkHost::BeginMoveDrag(const WindowMessage& press) {
  if (!widget_) return;
  gtk_window_begin_move_drag(GTK_WINDOW(widget_), press.button, press.screenPos.x, press.screenPos.y, press.time);
}

void GtkHost::ControlsChanged() { AccessibleControlsChanged(widget_); }

void GtkHost::SetInputRect(const Rect& rect) {
  inputRect_ = rect;
  hasInputRect_ = true;
  ApplyInputRect();
}

void GtkHost::ApplyInputRect() {
  if (!widget_ || !hasInputRect_ || !gtk_widget_get_realized(widget_)) return;
  const int s = DeviceScale();
  const cairo_rectangle_int_t r{inputRect_.left / s, inputRect_.top / s, inputRect_.width() / s, inputRect_.height() / s};
  cairo_region_t* region = cairo_region_create_rectangle(&r);
  gtk_widget_input_shape_combine_region(widget_, region);
  // Without a compositor nothing outside the body may show: the shadow's pixels would be black.
  // Under one the whole window shows, the shadow blended with the desktop.
  gtk_widget_shape_combine_region(widget_, IsComposited() ? nullptr : region);
  cairo_region_destroy(region);
}

void GtkHost::Destroy() {
  if (iconSource_ != 0) {
    g_source_remove(iconSource_);
    iconSource_ = 0;
  }
  pendingIcon_.reset();
  if (!widget_) return;
  GtkWidget* widget = widget_;
  widget_ = nullptr;
  if (compositedHandler_ != 0) {
    g_signal_handler_disconnect(gtk_widget_get_screen(widget), compositedHandler_);
    compositedHandler_ = 0;
  }
  g_signal_handlers_disconnect_by_data(widget, &window_);
  g_signal_handlers_disconnect_by_data(widget, this);
  GdkDisplay* display = gtk_widget_get_display(widget);
  DetachAccessible(widget);
  gtk_widget_destroy(widget);
  g_object_unref(widget);
  // Requests to the window system are buffered until the loop runs again; the UI loop may already
  // have ended (the process then waits for an installation under way), so send them now and the
  // window disappears at once.
  if (display != nullptr) gdk_display_flush(display);
}

}  // namespace toolkit
