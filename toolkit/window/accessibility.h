#pragma once

typedef struct _GtkWidget GtkWidget;

namespace toolkit {

class Window;

// What assistive technology (screen readers, AT-SPI clients) sees of a window whose controls the
// toolkit draws itself: through GTK's ATK bridge, the window's accessible object has the control
// tree as its children, one accessible object per control, in layout order.
//
//   control                     role          name               interfaces
//   VBox, HBox                  panel
//   Label with text or tip      label         text, else tip     text
//   Label without either        filler
//   Button with images/colours  push button   text, else tip     action "click"
//   Button drawn as text only   link          text, else tip     action "click"
//   CheckBox                    check box     text               action "click"
//   Progress                    progress bar  tip                value (min, max, current)
//   RichEdit                    text          tip                text
//
// States: visible, showing (shown on a mapped window), enabled and sensitive (while the window
// takes input), focusable and focused (the window's focused control, while the window has the
// system focus), checkable and checked, single or multi line, read-only. Every object offers
// its extents. The window's own object is GTK's, named after the window title; a modal window
// reads as a dialog.
//
// Changes reach assistive technology as ATK signals (state, name, value) on the next idle turn
// after the window reports them (WindowHost::ControlsChanged). An accessible object outlives
// its control as long as a client holds it; it then reads as defunct. "click" runs on the next
// turn of the UI loop, never inside the request: a click may open a dialog with a loop of its own.

// A GTK toplevel for `window` whose accessible object exposes the window's controls.
GtkWidget* NewAccessibleToplevel(Window& window);
// The controls changed; what assistive technology sees catches up on the next idle turn.
void AccessibleControlsChanged(GtkWidget* toplevel);
// The toplevel is about to go: every control's accessible object becomes defunct.
void DetachAccessible(GtkWidget* toplevel);

}  // namespace toolkit
