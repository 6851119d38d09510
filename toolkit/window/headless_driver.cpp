/*
 * Finds controls by name and turns simple actions into WindowMessages, which go to
 * Window::Dispatch so that the window's own filter and handlers decide what happens. Click gets a
 * rectangle from RectOf, and ClickAt then sends a move, a press and a release at its centre.
 * Render and SavePng bypass the messages and ask the host, giving null or false when it is not a
 * HeadlessHost.
 */
#include "toolkit/window/headless_driver.h"

namespace toolkit {

Control* HeadlessDriver::FindShown(std::string_view name) const {
  for (Control* c : window_.FindControls(name)) {
    if (c->IsShownInWindow()) return c;
  }
  return nullptr;
}

std::optional<Rect> HeadlessDriver::RectOf(std::string_view name) const {
  // A stale layout would give an old rectangle, so a pending one is run before the lookup.
  window_.EnsureLayout();
  Control* c = FindShown(name);
  if (c == nullptr) return std::nullopt;
  return c->rect();
}

bool HeadlessDriver::Click(std::string_view name) {
  const auto rect = RectOf(name);
  // An empty rectangle has no inside to hit. Otherwise the centre is taken in whole pixels: left
  // 10 and width 25 give x = 10 + 12 = 22.
  if (!rect || rect->IsEmpty()) return false;
  ClickAt({rect->left + rect->width() / 2, rect->top + rect->height() / 2});
  return true;
}

void HeadlessDriver::ClickAt(Point p, int button) {
  MoveTo(p);
  Press(p, button);
  Release(p, button);
}

void HeadlessDriver::MoveTo(Point p) {
  WindowMessage m;
  m.kind = MessageKind::kMouseMove;
  m.pos = p;
  window_.Dispatch(m);
}

void HeadlessDriver::Press(Point p, int button) {
  WindowMessage m;
  m.kind = MessageKind::kMouseDown;
  m.pos = p;
  m.button = button;
  window_.Dispatch(m);
}

void HeadlessDriver::Release(Point p, int button) {
  WindowMessage m;
  m.kind = MessageKind::kMouseUp;
  m.pos = p;
  m.button = button;
  window_.Dispatch(m);
}

void HeadlessDriver::Wheel(Point p, double delta) {
  WindowMessage m;
  m.kind = MessageKind::kMouseWheel;
  m.pos = p;
  m.wheelDelta = delta;
  window_.Dispatch(m);
}

void HeadlessDriver::Key(unsigned keyval) {
  WindowMessage m;
  m.kind = MessageKind::kKeyDown;
  m.keyval = keyval;
  window_.Dispatch(m);
}

void HeadlessDriver::Leave() {
  WindowMessage m;
  m.kind = MessageKind::kMouseLeave;
  window_.Dispatch(m);
}

void HeadlessDriver::RequestClose() {
  WindowMessage m;
  m.kind = MessageKind::kCloseRequest;
  window_.Dispatch(m);
}

SurfacePtr HeadlessDriver::Render() const {
  if (HeadlessHost* h = host()) return h->Render();
  return nullptr;
}

bool HeadlessDriver::SavePng(const std::filesystem::path& path) const {
  SurfacePtr surface = Render();
  if (!surface) return false;
  return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace toolkit
