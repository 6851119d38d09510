#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "toolkit/paint/cairo_ptr.h"
#include "toolkit/window/headless_host.h"
#include "toolkit/window/window.h"

namespace toolkit {

// Drives a window the way a person would, through the same messages a GTK host sends: the
// pointer moves onto a control, presses and releases, so a click reaches the click handlers
// exactly as a real one does. Works with any host; Render and SavePng need a HeadlessHost.
class HeadlessDriver {
 public:
  explicit HeadlessDriver(Window& window) : window_(window) {}

  // The first control of that name that is shown (itself and every ancestor visible), in
  // layout order.
  Control* FindShown(std::string_view name) const;
  // Its rectangle in window pixels (shadow included), after layout.
  std::optional<Rect> RectOf(std::string_view name) const;

  // Moves to the centre of the shown control of that name and clicks it. False when there is
  // none.
  bool Click(std::string_view name);
  void ClickAt(Point p, int button = 1);
  void MoveTo(Point p);
  void Press(Point p, int button = 1);
  void Release(Point p, int button = 1);
  void Wheel(Point p, double delta);
  void Key(unsigned keyval);
  void Leave();
  void RequestClose();

  HeadlessHost* host() const { return dynamic_cast<HeadlessHost*>(window_.host()); }
  SurfacePtr Render() const;
  bool SavePng(const std::filesystem::path& path) const;

 private:
  Window& window_;
};

}  // namespace toolkit
