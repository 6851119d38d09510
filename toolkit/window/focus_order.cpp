/*
 * Flattens the visible part of a control tree into a list of plain pointers, valid only while
 * those controls live, and steps through it cyclically.
 */
#include "toolkit/window/focus_order.h"

#include <algorithm>

#include "toolkit/controls/box.h"

namespace toolkit {
namespace {

void Collect(Control* control, std::vector<Control*>& out) {
  // Returning here for a hidden box drops its whole subtree.
  if (control == nullptr || !control->IsVisible()) return;
  if (control->IsFocusable() && control->IsMouseEnabled()) out.push_back(control);
  if (auto* box = dynamic_cast<Box*>(control)) {
    for (size_t i = 0; i < box->child_count(); ++i) Collect(box->child_at(i), out);
  }
}

}  // namespace

std::vector<Control*> FocusOrder(Control* root) {
  std::vector<Control*> out;
  Collect(root, out);
  return out;
}

Control* NextInFocusOrder(const std::vector<Control*>& order, const Control* current, bool forward) {
  if (order.empty()) return nullptr;
  const auto it = std::find(order.begin(), order.end(), current);
  if (it == order.end()) return forward ? order.front() : order.back();
  const size_t index = static_cast<size_t>(it - order.begin());
  const size_t n = order.size();
  // Adding n first keeps the unsigned index from underflowing: with n = 3, back from 0 gives (0 +
  // 3 - 1) % 3 = 2.
  return order[forward ? (index + 1) % n : (index + n - 1) % n];
}

}  // namespace toolkit
