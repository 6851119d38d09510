/*
 * Exposes a window's self-drawn controls to assistive technology through ATK. The GTK toplevel
 * owns a tree that makes one accessible object per control on demand, starting when a client asks
 * the toplevel's accessible for its child. ATK callbacks resolve their object to a live control
 * first and answer with a neutral value when it is gone. Changes flow the other way: a change
 * report marks the set of live controls stale and queues one idle pass, which compares each known
 * control with what was last told and sends the differences. A control pointer may dangle, so it
 * must pass the liveness test before it is dereferenced.
 */
#include "toolkit/window/accessibility.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "toolkit/controls/box.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/window/window.h"

namespace toolkit {
namespace {

class AccessibleTree;

// --- GObject types ---------------------------------------------------------------------------
// The instance structs are plain C structs, as GObject wants them; the C++ side lives in
// AccessibleTree, which the objects point at until the window goes.

struct VtToplevel {
  // The parent struct has to stay the first member: GObject and GTK use the same pointer as a
  // GtkWindow.
  GtkWindow parent;
  // Owned by this widget. It is nullptr before NewAccessibleToplevel sets it and again after
  // DetachAccessible or dispose.
  AccessibleTree* tree;
};
struct VtToplevelClass {
  GtkWindowClass parent_class;
};

struct VtToplevelAccessible {
  GtkWindowAccessible parent;
};
struct VtToplevelAccessibleClass {
  GtkWindowAccessibleClass parent_class;
};

struct VtControlAccessible {
  // First member for the same reason as in VtToplevel: the casts between AtkObject and this struct
  // rely on a shared address.
  AtkObject parent;
  AccessibleTree* tree;  // nullptr once defunct
  Control* control;      // valid only while tree->IsLive(control)
  // Owned here, because ATK's get_name returns a string the caller does not free. ControlName
  // replaces it and ControlFinalize frees it.
  gchar* shownName;      // the last name handed out
};
struct VtControlAccessibleClass {
  AtkObjectClass parent_class;
};

// Subclasses only add interfaces.
using VtButtonAccessible = VtControlAccessible;
using VtButtonAccessibleClass = VtControlAccessibleClass;
using VtProgressAccessible = VtControlAccessible;
using VtProgressAccessibleClass = VtControlAccessibleClass;
using VtTextAccessible = VtControlAccessible;
using VtTextAccessibleClass = VtControlAccessibleClass;

// The G_DEFINE_TYPE macros further down define these, but the tree and TreeOfToplevel need them
// earlier.
GType vt_toplevel_get_type();
GType vt_toplevel_accessible_get_type();
GType vt_control_accessible_get_type();
GType vt_button_accessible_get_type();
GType vt_progress_accessible_get_type();
GType vt_text_accessible_get_type();

// An unchecked cast. It suits the button, progress and text types too, since they share the same
// instance struct.
VtControlAccessible* AsControl(gpointer p) { return reinterpret_cast<VtControlAccessible*>(p); }
AtkObject* AsAtk(gpointer p) { return reinterpret_cast<AtkObject*>(p); }

// --- the tree ------------------------------------------------------------------------------------

// What was last told to assistive technology about one control.
struct Seen {
  bool showing = false;
  bool enabled = false;
  bool focused = false;
  bool checked = false;
  // Stays 0 for a control that is not a Progress, so such a control causes no value notices.
  double value = 0;
  std::string name;
};

AtkStateSet* StatesOf(VtControlAccessible* self);
std::string NameOf(const Control& control);

class AccessibleTree {
 public:
  AccessibleTree(Window& window, GtkWidget* toplevel) : window_(window), toplevel_(toplevel) {}

  ~AccessibleTree() {
    // A pending idle callback holds a raw pointer to this tree and would run on freed memory if it
    // stayed queued.
    if (idle_ != 0) g_source_remove(idle_);
    for (auto& [control, entry] : entries_) {
      VtControlAccessible* a = AsControl(entry.object);
      // Clients may hold references that outlive the tree. Clearing both pointers before the
      // notice means that a client asking back at once already finds the object defunct.
      a->tree = nullptr;
      a->control = nullptr;
      atk_object_notify_state_change(AsAtk(a), ATK_STATE_DEFUNCT, TRUE);
      g_object_unref(a);
    }
  }
  AccessibleTree(const AccessibleTree&) = delete;
  AccessibleTree& operator=(const AccessibleTree&) = delete;

  Window& window() const { return window_; }
  GtkWidget* toplevel() const { return toplevel_; }

  // The control's accessible object, created on first use (a new reference is not returned:
  // the tree keeps the one it holds).
  AtkObject* Of(Control* control) {
    auto it = entries_.find(control);
    // The map is keyed by address, and an address can be reused after a control is destroyed. The
    // type name tells a control of another type apart, which may need an object with other
    // interfaces.
    if (it != entries_.end() && it->second.type == control->type_name()) return it->second.object;
    if (it != entries_.end()) Drop(it);  // a new control where a gone one was
    GType type = vt_control_accessible_get_type();
    // The order decides which interface the object gets: something that is both a Button and a
    // Label must come out as a button, with an action instead of text.
    if (dynamic_cast<Button*>(control) != nullptr) type = vt_button_accessible_get_type();
    else if (dynamic_cast<Progress*>(control) != nullptr) type = vt_progress_accessible_get_type();
    else if (dynamic_cast<Label*>(control) != nullptr) type = vt_text_accessible_get_type();
    auto* object = AsAtk(g_object_new(type, nullptr));
    VtControlAccessible* a = AsControl(object);
    // Both fields must be set before Snapshot below, which resolves the control through them.
    a->tree = this;
    a->control = control;
    atk_object_initialize(object, nullptr);
    // Creates the accessibles of all ancestors as needed, up to the toplevel's own. The recursion
    // may insert into entries_ and invalidate iterators, so `it` must not be used after this
    // point. ATK takes its own reference to the parent.
    atk_object_set_parent(object, control->parent() != nullptr ? Of(control->parent())
                                                                : gtk_widget_get_accessible(toplevel_));
    // The current state becomes the baseline, so that the first Sync reports just what changed
    // after the object was made. The entry takes over the reference from g_object_new.
    Entry entry{object, std::string(control->type_name()), Snapshot(a)};
    entries_.emplace(control, std::move(entry));
    return object;
  }

  // Whether `control` still belongs to the window. The live set is rebuilt from the window's tree
  // after a change, before the next question: a control may have been destroyed.
  bool IsLive(const Control* control) {
    // The pointer is compared and hashed but not dereferenced, so asking about a destroyed control
    // is fine. The answer is as fresh as the last Changed call: a control removed without one
    // would still count as live.
    if (control == nullptr) return false;
    if (liveDirty_) {
      live_.clear();
      Collect(window_.root());
      liveDirty_ = false;
    }
    return live_.count(control) != 0;
  }

  void Changed() {
    // Has to happen even when no idle pass is queued below, because callbacks may ask about a
    // control before the next pass runs.
    liveDirty_ = true;
    // Many changes in one turn of the loop share one pass: ten calls in a row queue one source.
    // With no entries no client has asked for a control yet, so there is nobody to tell.
    if (idle_ != 0 || entries_.empty()) return;
    idle_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* tree = static_cast<AccessibleTree*>(data);
          // Cleared before Sync, so that a change reported during the pass can queue another one.
          // The source ends with this call, and the destructor must not try to remove its id
          // afterwards.
          tree->idle_ = 0;
          tree->Sync();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Tells assistive technology what changed since it was last told, and drops the objects of
  // controls that are gone.
  void Sync() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      // Must come before Snapshot, which dereferences the control. Drop hands back the next
      // iterator, so this path skips the increment at the end of the loop.
      if (!IsLive(it->first)) {
        it = Drop(it);
        continue;
      }
      VtControlAccessible* a = AsControl(it->second.object);
      // For example, a check box that was ticked since the last pass has checked true here and
      // false in `was`, so one CHECKED notice goes out and the other comparisons stay silent.
      const Seen now = Snapshot(a);
      Seen& was = it->second.seen;
      AtkObject* object = AsAtk(a);
      if (now.name != was.name) g_object_notify(G_OBJECT(object), "accessible-name");
      if (now.value != was.value) g_object_notify(G_OBJECT(object), "accessible-value");
      if (now.checked != was.checked) atk_object_notify_state_change(object, ATK_STATE_CHECKED, now.checked);
      if (now.enabled != was.enabled) {
        // StatesOf adds ENABLED and SENSITIVE together, so one flag stands for both and both are
        // announced.
        atk_object_notify_state_change(object, ATK_STATE_ENABLED, now.enabled);
        atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, now.enabled);
      }
      if (now.showing != was.showing) {
        atk_object_notify_state_change(object, ATK_STATE_VISIBLE, now.showing);
        atk_object_notify_state_change(object, ATK_STATE_SHOWING, now.showing);
      }
      if (now.focused != was.focused) atk_object_notify_state_change(object, ATK_STATE_FOCUSED, now.focused);
      // Makes the told state the new baseline; without it each later pass would repeat the same
      // notices.
      was = now;
      ++it;
    }
  }

 private:
  struct Entry {
    AtkObject* object;
    // A copy of the type name, to be compared when the same address is looked up again.
    std::string type;
    Seen seen;
  };
  using Entries = std::unordered_map<const Control*, Entry>;

  // Cuts an object off from its control, announces it as defunct and gives up the tree's
  // reference. A client's own reference may keep the object alive, and its callbacks then find no
  // tree. Returns the entry after the erased one, for the loop in Sync.
  Entries::iterator Drop(Entries::iterator it) {
    VtControlAccessible* a = AsControl(it->second.object);
    a->tree = nullptr;
    a->control = nullptr;
    atk_object_notify_state_change(AsAtk(a), ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(a);
    return entries_.erase(it);
  }

  void Collect(Control* control) {
    if (control == nullptr) return;
    live_.insert(control);
    // Boxes are the controls with children, so the recursion goes down through them. A control
    // outside the tree under the window's root does not get into the live set.
    if (auto* box = dynamic_cast<Box*>(control)) {
      for (size_t i = 0; i < box->child_count(); ++i) Collect(box->child_at(i));
    }
  }

  // Reads the flags from the same state set that clients receive, so notices and answers follow
  // one set of rules. The object must have a live control: the name is read from it without a
  // check.
  static Seen Snapshot(VtControlAccessible* a) {
    Seen s;
    AtkStateSet* states = StatesOf(a);
    s.showing = atk_state_set_contains_state(states, ATK_STATE_SHOWING) != FALSE;
    s.enabled = atk_state_set_contains_state(states, ATK_STATE_ENABLED) != FALSE;
    s.focused = atk_state_set_contains_state(states, ATK_STATE_FOCUSED) != FALSE;
    s.checked = atk_state_set_contains_state(states, ATK_STATE_CHECKED) != FALSE;
    // StatesOf returns a new reference, which has to be released here.
    g_object_unref(states);
    s.name = NameOf(*a->control);
    if (auto* progress = dynamic_cast<Progress*>(a->control)) s.value = progress->value();
    return s;
  }

  Window& window_;
  // Not owned: the toplevel owns this tree, and a reference back would keep both alive.
  GtkWidget* toplevel_;
  Entries entries_;
  // Addresses found by the last walk from the root, valid while liveDirty_ is false.
  std::unordered_set<const Control*> live_;
  // Starts true so that the first question builds the set.
  bool liveDirty_ = true;
  // Id of the queued idle source, 0 when none is queued.
  guint idle_ = 0;
};

// The live control behind an accessible object, or nullptr when it is gone.
Control* ControlOf(gpointer object) {
  VtControlAccessible* a = AsControl(object);
  // The tree pointer is tested first because a dropped or detached object has none. After that the
  // liveness test decides, so a control destroyed before the next Sync already reads as gone.
  if (a->tree == nullptr || !a->tree->IsLive(a->control)) return nullptr;
  return a->control;
}

AccessibleTree* TreeOfToplevel(GtkWidget* widget) {
  // The type check lets callers pass nullptr or a widget of another kind; both give nullptr, as
  // does a toplevel that was detached.
  if (widget == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(widget, vt_toplevel_get_type())) return nullptr;
  return reinterpret_cast<VtToplevel*>(widget)->tree;
}

// Prefers the visible text and falls back to the tooltip, so a button that shows just a picture
// can still have a name. The result is empty when there is neither.
std::string NameOf(const Control& control) {
  // A text box's text is its content, read through its text interface, not its name.
  if (dynamic_cast<const RichEdit*>(&control) == nullptr && !control.text().empty()) return control.text();
  return control.ShownToolTip();
}

bool WindowHasFocus(const AccessibleTree& tree) {
  GtkWidget* w = tree.toplevel();
  return w != nullptr && (gtk_window_is_active(GTK_WINDOW(w)) || gtk_window_has_toplevel_focus(GTK_WINDOW(w)));
}

// Returns a new set that the caller must release or pass on. A gone control yields DEFUNCT and
// nothing else.
AtkStateSet* StatesOf(VtControlAccessible* self) {
  AtkStateSet* set = atk_state_set_new();
  Control* c = ControlOf(self);
  if (c == nullptr) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const Window& window = self->tree->window();
  GtkWidget* toplevel = self->tree->toplevel();
  if (c->IsShownInWindow()) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    // VISIBLE says the control is shown within its window; SHOWING also needs the window itself to
    // be open and mapped.
    if (!window.closed() && gtk_widget_get_mapped(toplevel)) atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  // Taken from the window, not from the control: when the window is disabled or closed, all its
  // controls lose both states.
  if (window.IsEnabled() && !window.closed()) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  if (c->IsFocusable()) {
    atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    // The window remembers a focused control even while another window is active, so the system
    // focus has to be there as well before FOCUSED is claimed.
    if (window.focused_control() == c && c->IsShownInWindow() && WindowHasFocus(*self->tree)) {
      atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    }
  }
  if (auto* box = dynamic_cast<CheckBox*>(c)) {
    atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
    if (box->IsSelected()) atk_state_set_add_state(set, ATK_STATE_CHECKED);
  }
  if (auto* edit = dynamic_cast<RichEdit*>(c)) {
    atk_state_set_add_state(set, edit->multi_line() ? ATK_STATE_MULTI_LINE : ATK_STATE_SINGLE_LINE);
    if (edit->read_only()) atk_state_set_add_state(set, ATK_STATE_READ_ONLY);
  } else if (auto* label = dynamic_cast<Label*>(c); label != nullptr && dynamic_cast<Button*>(c) == nullptr) {
    // Buttons are left out even when they are labels too, since they do not get the text
    // interface.
    atk_state_set_add_state(set, label->single_line() ? ATK_STATE_SINGLE_LINE : ATK_STATE_MULTI_LINE);
  }
  return set;
}

// The order of the tests matters, as one control can match several classes: a check box that is
// also a Button must be recognised as a check box first. A button without decoration is announced
// as a link, and a label with neither text nor tooltip as filler that a reader can skip.
AtkRole RoleOf(const Control& c) {
  if (dynamic_cast<const Box*>(&c) != nullptr) return ATK_ROLE_PANEL;
  if (dynamic_cast<const CheckBox*>(&c) != nullptr) return ATK_ROLE_CHECK_BOX;
  if (dynamic_cast<const Button*>(&c) != nullptr) return c.HasDecoration() ? ATK_ROLE_PUSH_BUTTON : ATK_ROLE_LINK;
  if (dynamic_cast<const Progress*>(&c) != nullptr) return ATK_ROLE_PROGRESS_BAR;
  if (dynamic_cast<const RichEdit*>(&c) != nullptr) return ATK_ROLE_TEXT;
  if (dynamic_cast<const Label*>(&c) != nullptr) {
    return c.text().empty() && c.tooltip().empty() ? ATK_ROLE_FILLER : ATK_ROLE_LABEL;
  }
  return ATK_ROLE_FILLER;
}

// --- the toplevel and its accessible -----------------------------------------------------------

G_DEFINE_TYPE(VtToplevel, vt_toplevel, GTK_TYPE_WINDOW)

void vt_toplevel_init(VtToplevel* self) { self->tree = nullptr; }

void ToplevelDispose(GObject* object) {
  auto* self = reinterpret_cast<VtToplevel*>(object);
  // GObject may run dispose more than once. The pointer is cleared after the delete, so a second
  // run deletes nullptr, which does nothing.
  delete self->tree;  // owned by the toplevel; gone already when the host detached it
  self->tree = nullptr;
  G_OBJECT_CLASS(vt_toplevel_parent_class)->dispose(object);
}

void vt_toplevel_class_init(VtToplevelClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = ToplevelDispose;
  // Makes GTK create this accessible type when it is asked for the widget's accessible.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), vt_toplevel_accessible_get_type());
}

G_DEFINE_TYPE(VtToplevelAccessible, vt_toplevel_accessible, GTK_TYPE_WINDOW_ACCESSIBLE)

AccessibleTree* TreeOfAccessible(AtkObject* object) {
  // GTK gives nullptr here once the widget is gone, which TreeOfToplevel turns into "no tree".
  return TreeOfToplevel(gtk_accessible_get_widget(GTK_ACCESSIBLE(object)));
}

// The root control is the toplevel's single accessible child. With no tree or no root the count is
// 0, in step with ToplevelChild.
gint ToplevelChildren(AtkObject* object) {
  AccessibleTree* tree = TreeOfAccessible(object);
  return tree != nullptr && tree->window().root() != nullptr ? 1 : 0;
}

AtkObject* ToplevelChild(AtkObject* object, gint index) {
  AccessibleTree* tree = TreeOfAccessible(object);
  if (tree == nullptr || index != 0 || tree->window().root() == nullptr) return nullptr;
  // ATK's ref_child hands a reference to the caller, while Of returns the one the tree keeps, so
  // one is added.
  return AsAtk(g_object_ref(tree->Of(tree->window().root())));
}

AtkRole ToplevelRole(AtkObject* object) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  if (widget != nullptr && gtk_window_get_modal(GTK_WINDOW(widget))) return ATK_ROLE_DIALOG;
  return ATK_ROLE_FRAME;
}

void vt_toplevel_accessible_init(VtToplevelAccessible*) {}

void vt_toplevel_accessible_class_init(VtToplevelAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = ToplevelChildren;
  atk->ref_child = ToplevelChild;
  atk->get_role = ToplevelRole;
}

// --- controls: AtkObject and AtkComponent ----------------------------------------------------------

const gchar* ControlName(AtkObject* object) {
  // A name set through ATK wins, as everywhere in ATK.
  if (object->name != nullptr) return object->name;
  VtControlAccessible* self = AsControl(object);
  Control* c = ControlOf(object);
  if (c == nullptr) return nullptr;
  // Frees the string of the previous call, so a name handed out earlier is valid until the next
  // request for it.
  g_free(self->shownName);
  self->shownName = g_strdup(NameOf(*c).c_str());
  return self->shownName;
}

AtkRole ControlRole(AtkObject* object) {
  Control* c = ControlOf(object);
  return c != nullptr ? RoleOf(*c) : ATK_ROLE_INVALID;
}

gint ControlChildren(AtkObject* object) {
  // A dynamic_cast of nullptr gives nullptr, so a gone control and one that is not a box both
  // report no children.
  auto* box = dynamic_cast<Box*>(ControlOf(object));
  return box != nullptr ? static_cast<gint>(box->child_count()) : 0;
}

AtkObject* ControlChild(AtkObject* object, gint index) {
  auto* box = dynamic_cast<Box*>(ControlOf(object));
  // A negative index must be turned away before the cast to size_t, where -1 would become a huge
  // number.
  if (box == nullptr || index < 0) return nullptr;
  Control* child = box->child_at(static_cast<size_t>(index));
  if (child == nullptr) return nullptr;
  return AsAtk(g_object_ref(AsControl(object)->tree->Of(child)));
}

gint ControlIndexInParent(AtkObject* object) {
  Control* c = ControlOf(object);
  if (c == nullptr) return -1;
  Box* parent = c->parent();
  // The root has no parent box. It is the toplevel's one child, hence index 0.
  if (parent == nullptr) return 0;
  for (size_t i = 0; i < parent->child_count(); ++i) {
    if (parent->child_at(i) == c) return static_cast<gint>(i);
  }
  return -1;
}

AtkStateSet* ControlStates(AtkObject* object) { return StatesOf(AsControl(object)); }

void ControlExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  *x = *y = *width = *height = 0;
  Control* c = ControlOf(component);
  if (c == nullptr) return;
  GtkWidget* toplevel = AsControl(component)->tree->toplevel();
  // Control rectangles are in device pixels while GTK and ATK clients count in scaled units, so
  // the results below are divided by this factor.
  const int scale = std::max(1, gtk_widget_get_scale_factor(toplevel));
  Rect r = c->rect();
  if (coords == ATK_XY_PARENT && c->parent() != nullptr) {
    // With the control's left at 100, the parent's at 40 and a scale of 2, x becomes (100 - 40) /
    // 2 = 30. The root has no parent box and keeps its place in the window.
    r = Rect::FromXywh(r.left - c->parent()->rect().left, r.top - c->parent()->rect().top, r.width(), r.height());
  }
  *x = r.left / scale;
  *y = r.top / scale;
  *width = r.width() / scale;
  *height = r.height() / scale;
  if (coords == ATK_XY_SCREEN) {
    // Without global coordinates (Wayland) the origin reads as 0, 0.
    GdkWindow* window = gtk_widget_get_window(toplevel);
    gint ox = 0;
    gint oy = 0;
    // The origin is already in GTK's scaled units, so it is added after the division.
    if (window != nullptr) gdk_window_get_origin(window, &ox, &oy);
    *x += ox;
    *y += oy;
  }
}

gboolean ControlGrabFocus(AtkComponent* component) {
  Control* c = ControlOf(component);
  // Refuses a control that cannot take the focus or is hidden, so the client learns that nothing
  // happened.
  if (c == nullptr || !c->IsFocusable() || !c->IsShownInWindow()) return FALSE;
  c->SetFocus();
  return TRUE;
}

void ControlComponentInit(AtkComponentIface* iface) {
  iface->get_extents = ControlExtents;
  iface->grab_focus = ControlGrabFocus;
}

G_DEFINE_TYPE_WITH_CODE(VtControlAccessible, vt_control_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, ControlComponentInit))

void ControlFinalize(GObject* object) {
  g_free(AsControl(object)->shownName);
  G_OBJECT_CLASS(vt_control_accessible_parent_class)->finalize(object);
}

void vt_control_accessible_init(VtControlAccessible* self) {
  // Until Of fills these in, ControlOf treats the object as gone.
  self->tree = nullptr;
  self->control = nullptr;
  self->shownName = nullptr;
}

void vt_control_accessible_class_init(VtControlAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ControlFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = ControlName;
  atk->get_role = ControlRole;
  atk->get_n_children = ControlChildren;
  atk->ref_child = ControlChild;
  atk->get_index_in_parent = ControlIndexInParent;
  atk->ref_state_set = ControlStates;
}

// --- buttons: AtkAction ------------------------------------------------------------------------------

constexpr const char* kClick = "click";

gboolean ButtonDoAction(AtkAction* action, gint index) {
  // There is one action, index 0. This early check lets a client learn at once that the control is
  // gone.
  if (index != 0 || ControlOf(action) == nullptr) return FALSE;
  // The click runs on the next turn of the loop: the answer goes back to the client first, and
  // whatever the click opens (a dialog with a loop of its own) does not hold it up.
  g_idle_add(
      [](gpointer data) -> gboolean {
        // Resolved again, because the control or the whole window may have gone between the
        // request and this turn of the loop.
        Control* c = ControlOf(data);
        if (c != nullptr) AsControl(data)->tree->window().ActivateControl(c);
        // Releases the reference taken when the callback was queued, which kept the object alive
        // until now. The click may have closed the window, so nothing of the tree is touched after
        // it.
        g_object_unref(data);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(action));
  return TRUE;
}

gint ButtonActions(AtkAction*) { return 1; }

const gchar* ButtonActionName(AtkAction*, gint index) { return index == 0 ? kClick : nullptr; }

const gchar* ButtonActionDescription(AtkAction*, gint index) {
  return index == 0 ? "Activates the control as a click does" : nullptr;
}

void ButtonActionInit(AtkActionIface* iface) {
  iface->do_action = ButtonDoAction;
  iface->get_n_actions = ButtonActions;
  iface->get_name = ButtonActionName;
  iface->get_localized_name = ButtonActionName;
  iface->get_description = ButtonActionDescription;
}

G_DEFINE_TYPE_WITH_CODE(VtButtonAccessible, vt_button_accessible, vt_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, ButtonActionInit))

void vt_button_accessible_init(VtButtonAccessible*) {}
void vt_button_accessible_class_init(VtButtonAccessibleClass*) {}

// --- progress bars: AtkValue -------------------------------------------------------------------------

void ProgressCurrent(AtkValue* value, GValue* out) {
  auto* p = dynamic_cast<Progress*>(ControlOf(value));
  // Initialised even when the control is gone, so the caller gets a valid double of 0.
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, p != nullptr ? p->value() : 0.0);
}

void ProgressMinimum(AtkValue* value, GValue* out) {
  auto* p = dynamic_cast<Progress*>(ControlOf(value));
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, p != nullptr ? p->min_value() : 0.0);
}

void ProgressMaximum(AtkValue* value, GValue* out) {
  auto* p = dynamic_cast<Progress*>(ControlOf(value));
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, p != nullptr ? p->max_value() : 0.0);
}

// Serves the newer ATK call that returns the value in one go, next to the GValue callbacks above.
// Either output pointer may be null, and a null text means there is no description in words.
void ProgressValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  auto* p = dynamic_cast<Progress*>(ControlOf(value));
  if (current != nullptr) *current = p != nullptr ? p->value() : 0.0;
  if (text != nullptr) *text = nullptr;
}

AtkRange* ProgressRange(AtkValue* value) {
  auto* p = dynamic_cast<Progress*>(ControlOf(value));
  if (p == nullptr) return nullptr;
  // The caller owns the new range.
  return atk_range_new(p->min_value(), p->max_value(), nullptr);
}

void ProgressValueInit(AtkValueIface* iface) {
  iface->get_current_value = ProgressCurrent;
  iface->get_minimum_value = ProgressMinimum;
  iface->get_maximum_value = ProgressMaximum;
  iface->get_value_and_text = ProgressValueAndText;
  iface->get_range = ProgressRange;
}

G_DEFINE_TYPE_WITH_CODE(VtProgressAccessible, vt_progress_accessible, vt_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, ProgressValueInit))

void vt_progress_accessible_init(VtProgressAccessible*) {}
void vt_progress_accessible_class_init(VtProgressAccessibleClass*) {}

// --- labels and text boxes: AtkText ------------------------------------------------------------------

std::string TextOf(gpointer object) {
  // Returns a copy, so the text functions work on a string that stays put while they run.
  Control* c = ControlOf(object);
  return c != nullptr ? c->text() : std::string();
}

gchar* TextRange(AtkText* text, gint start, gint end) {
  const std::string s = TextOf(text);
  const glong count = g_utf8_strlen(s.c_str(), -1);
  // Offsets are in characters, not bytes. For "Hello", 2 to -1 gives "llo", since a negative end
  // means the end of the text; 4 to 2 gives an empty string, because the end cannot fall before
  // the start.
  const glong from = std::clamp<glong>(start, 0, count);
  const glong to = end < 0 ? count : std::clamp<glong>(end, from, count);
  return g_utf8_substring(s.c_str(), from, to);
}

// Counts characters: an accented letter stored as two UTF-8 bytes counts once.
gint TextCount(AtkText* text) { return static_cast<gint>(g_utf8_strlen(TextOf(text).c_str(), -1)); }

gunichar TextCharacter(AtkText* text, gint offset) {
  const std::string s = TextOf(text);
  // Checked first because g_utf8_offset_to_pointer does not check bounds itself.
  if (offset < 0 || offset >= g_utf8_strlen(s.c_str(), -1)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

gint TextCaret(AtkText*) { return 0; }

void TextInit(AtkTextIface* iface) {
  iface->get_text = TextRange;
  iface->get_character_count = TextCount;
  iface->get_character_at_offset = TextCharacter;
  iface->get_caret_offset = TextCaret;
}

G_DEFINE_TYPE_WITH_CODE(VtTextAccessible, vt_text_accessible, vt_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, TextInit))

void vt_text_accessible_init(VtTextAccessible*) {}
void vt_text_accessible_class_init(VtTextAccessibleClass*) {}

}  // namespace

GtkWidget* NewAccessibleToplevel(Window& window) {
  auto* widget = GTK_WIDGET(g_object_new(vt_toplevel_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
  // From here the widget owns the tree, which refers back to the Window. The host must call
  // DetachAccessible if the Window goes before the widget.
  reinterpret_cast<VtToplevel*>(widget)->tree = new AccessibleTree(window, widget);
  // The states "focused" and "showing" also follow the window: the system focus and the mapping.
  auto changed = G_CALLBACK(+[](GtkWidget* toplevel) { AccessibleControlsChanged(toplevel); });
  // These signals change FOCUSED and SHOWING without any control changing, so StatesOf would give
  // new answers that nobody was told about.
  for (const char* signal : {"notify::is-active", "notify::has-toplevel-focus", "map", "unmap"}) {
    g_signal_connect(widget, signal, changed, nullptr);
  }
  return widget;
}

// To be called after any change to the controls, and above all after one is removed, since the
// live set is refreshed on the strength of this call. It costs little when repeated.
void AccessibleControlsChanged(GtkWidget* toplevel) {
  if (AccessibleTree* tree = TreeOfToplevel(toplevel)) tree->Changed();
}

void DetachAccessible(GtkWidget* toplevel) {
  AccessibleTree* tree = TreeOfToplevel(toplevel);
  if (tree == nullptr) return;
  // Cleared before the delete, so that a client called back by the DEFUNCT notices finds no tree
  // on the toplevel. A second call, or the later dispose, then has nothing left to delete.
  reinterpret_cast<VtToplevel*>(toplevel)->tree = nullptr;
  delete tree;
}

}  // namespace toolkit
