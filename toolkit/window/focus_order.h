#pragma once

#include <vector>

namespace toolkit {

class Control;

// The controls the keyboard reaches with Tab, in layout order (a depth-first walk of the tree):
// those that take the focus, are shown and react to the mouse.
std::vector<Control*> FocusOrder(Control* root);

// The control after (or before) `current` in `order`, wrapping around; the first (or last) one
// when `current` is not in it; nullptr when `order` is empty.
Control* NextInFocusOrder(const std::vector<Control*>& order, const Control* current, bool forward);

}  // namespace toolkit
