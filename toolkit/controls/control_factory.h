#pragma once

#include <memory>
#include <string_view>

#include "toolkit/controls/control.h"

namespace toolkit {

// The control for a layout element name (VBox, HBox, Label, Button, CheckBox, Progress,
// RichEdit, and the plain Control); nullptr for any other name.
std::unique_ptr<Control> CreateControl(std::string_view tag);

}  // namespace toolkit
