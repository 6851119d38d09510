#pragma once

#include <cstdint>

#include "toolkit/geometry/geometry.h"

namespace toolkit {

// The input and requests a host delivers to its window. A window's message filter sees every
// one first and may swallow it; otherwise the window handles it.
enum class MessageKind {
  kCloseRequest,  // the user or the system asks the window to close
  kMouseMove,
  kMouseDown,
  kMouseUp,
  kMouseWheel,
  kMouseLeave,
  kKeyDown,
  kFocusIn,
  kFocusOut,
};

struct WindowMessage {
  MessageKind kind = MessageKind::kMouseMove;
  Point pos;              // window pixels
  Point screenPos;        // for a system move
  int button = 1;         // 1 left, 2 middle, 3 right
  double wheelDelta = 0;  // positive: scroll up
  unsigned keyval = 0;    // X keysym
  std::uint32_t time = 0; // event time of the window system
};

}  // namespace toolkit
