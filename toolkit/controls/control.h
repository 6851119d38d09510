#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "toolkit/controls/control_owner.h"
#include "toolkit/geometry/geometry.h"
#include "toolkit/layout/box_layout.h"
#include "toolkit/layout/length.h"
#include "toolkit/markup/attribute_list.h"
#include "toolkit/paint/image_value.h"
#include "toolkit/paint/colour.h"

namespace toolkit {

class Box;

enum class CursorKind { kArrow, kHand, kIBeam };

// A mouse event as a control sees it, in window pixels.
struct MouseEvent {
  enum class Type { kEnter, kLeave, kMove, kDown, kUp, kWheel };
  Type type = Type::kMove;
  Point pos;
  int button = 1;
  double wheelDelta = 0;  // positive: away from the user (scroll up)
};

// Called with the control that was clicked; returning true stops the click from bubbling on to
// handlers of further ancestors.
using ClickHandler = std::function<bool(Control& sender)>;

// The base of every element of a layout: name, size rules, margin, visibility, background,
// border, state images, tool tip and cursor. Sizes and positions are window pixels (logical
// pixels of the layout times the window's scale); attribute values are scaled when applied.
class Control {
 public:
  Control();
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual std::string_view type_name() const { return "Control"; }

  // --- identity and tree
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Box* parent() const { return parent_; }
  ControlOwner* owner() const { return owner_; }
  // The first control named `name` in layout order (this one, then its descendants).
  virtual Control* FindControl(std::string_view name);
  // Every control named `name`, in layout order.
  virtual void FindAll(std::string_view name, std::vector<Control*>& out);

  // --- attributes in layout syntax; false when the control does not know the attribute
  virtual bool SetAttribute(std::string_view name, std::string_view value);
  void ApplyAttributes(const AttributeList& attributes);

  // --- text (shown by text controls)
  const std::string& text() const { return text_; }
  virtual void SetText(std::string text);
  const std::string& tooltip() const { return tooltip_; }
  // "<n>" in the text breaks the line in the shown tip.
  void SetToolTip(std::string text) { tooltip_ = std::move(text); }
  std::string ShownToolTip() const;

  // --- visibility
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible);
  // Visible itself and every ancestor visible.
  bool IsShownInWindow() const;

  // --- size rules and position
  const Length& width() const { return width_; }
  const Length& height() const { return height_; }
  void SetWidth(Length width);
  void SetHeight(Length height);
  // Fixed sizes in window pixels (the caller scales logical values).
  void SetFixedWidth(int pixels) { SetWidth(Length::Fixed(pixels)); }
  void SetFixedHeight(int pixels) { SetHeight(Length::Fixed(pixels)); }
  const Insets& margin() const { return margin_; }
  void SetMargin(const Insets& margin);
  CrossAlign valign() const { return valign_; }
  const Rect& rect() const { return rect_; }

  // The size of the content, for "auto" sides; `available` is the space the parent offers.
  virtual Size EstimateContent(Size available);
  // Places the control (and its children) at `rect`.
  virtual void Arrange(const Rect& rect) { rect_ = rect; }

  // --- mouse and focus
  bool IsMouseEnabled() const { return mouseEnabled_; }
  void SetMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
  // Controls that take the mouse receive presses; elsewhere a press in the caption band drags
  // the window.
  virtual bool TakesMouse() const { return false; }
  virtual bool IsFocusable() const { return false; }
  CursorKind cursor() const { return cursor_; }
  void SetFocus();
  bool HasFocus() const;
  // The deepest shown control under `p` that reacts to the mouse, or nullptr.
  virtual Control* FindControlAt(Point p);
  // Returns true when the event was used.
  virtual bool OnMouse(const MouseEvent& event);
  virtual bool OnKey(unsigned keyval) {
    (void)keyval;
    return false;
  }
  bool IsHot() const { return hot_; }
  bool IsPushed() const { return pushed_; }

  // --- clicks: handlers receive clicks of this control and of every descendant. A handler may
  // return bool (true stops the bubbling) or nothing (a weak callback, for instance), which
  // lets the click go on.
  template <typename F>
  void AttachClick(F&& handler) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Control&>>) {
      clickHandlers_.push_back([h = std::forward<F>(handler)](Control& sender) mutable {
        h(sender);
        return false;
      });
    } else {
      clickHandlers_.push_back(ClickHandler(std::forward<F>(handler)));
    }
  }
  // Delivers a click of this control to the handlers of it and its ancestors.
  void FireClick();

  // --- painting
  // Whether anything besides its text is drawn for it: a background colour or image, a state
  // image or a border. A button without any reads as a link.
  bool HasDecoration() const;
  void Paint(cairo_t* cr, const Rect& dirty);
  // Whether painting the control, shown, leaves every pixel of `area` opaque, by its own
  // background or by a control in it: nothing painted below shows there.
  virtual bool CoversOpaquely(const Rect& area);
  void Invalidate();
  // Appends the image files (relative to the skin folder) that painting this control may draw,
  // nothing when it is hidden: its background, the image of each of its states (normal first,
  // then hovered, pushed, selected, a progress fill) and a container's shown children's. A hint
  // for decoding ahead: an image left out is still decoded when drawn.
  void ListPaintImages(std::vector<std::string>& files) const;
  // The same as if this control itself were shown (hidden children are still left out).
  virtual void ListPaintImagesWhenShown(std::vector<std::string>& files) const;

  // Called by Box when the control is added to or removed from a tree.
  virtual void AttachOwner(ControlOwner* owner);
  void SetParent(Box* parent) { parent_ = parent; }

 protected:
  // Paint steps in order: background colour, background image, state image, text, border.
  virtual void PaintBackground(cairo_t* cr);
  virtual void PaintStateImages(cairo_t* cr);
  virtual void PaintText(cairo_t* cr) { (void)cr; }
  virtual void PaintBorder(cairo_t* cr);
  virtual void PaintChildren(cairo_t* cr, const Rect& dirty) {
    (void)cr;
    (void)dirty;
  }

  // Helpers for attribute setters.
  int Scale(int logical) const;
  Insets ScaleBox(const Insets& box) const;
  std::optional<Argb> ColourValue(std::string_view text) const;
  void DrawImageSpec(cairo_t* cr, const ImageSpec& spec, const Rect& box);
  // The size an image takes when the control sizes to it (see EstimateContent).
  Size ImageNaturalSize(const ImageSpec& spec) const;
  void NeedLayout();
  void SetHot(bool hot);
  void SetPushed(bool pushed);

  ImageSpec normalImage_;
  ImageSpec hotImage_;
  ImageSpec pushedImage_;

 private:
  std::string name_;
  std::string text_;
  std::string tooltip_;
  Box* parent_ = nullptr;
  ControlOwner* owner_ = nullptr;
  bool visible_ = true;
  bool mouseEnabled_ = true;
  bool hot_ = false;
  bool pushed_ = false;
  Length width_ = Length::Stretch();
  Length height_ = Length::Stretch();
  Insets margin_;
  CrossAlign valign_ = CrossAlign::kStart;
  Rect rect_;
  std::optional<Argb> bkColour_;
  ImageSpec bkImage_;
  Insets borderSize_;
  std::optional<Argb> borderColour_;
  int borderRoundX_ = 0;
  int borderRoundY_ = 0;
  CursorKind cursor_ = CursorKind::kArrow;
  std::vector<ClickHandler> clickHandlers_;

  friend class Box;
};

}  // namespace toolkit
