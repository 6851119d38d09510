/*
 * Maps a layout element name to a newly made control through a fixed chain of comparisons, so a
 * further element needs its own branch here before a layout can use it.
 */
#include "toolkit/controls/control_factory.h"

#include "toolkit/controls/box.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"

namespace toolkit {

// Names must match exactly, case included: "VBox" gives a box, "vbox" gives nullptr.
std::unique_ptr<Control> CreateControl(std::string_view tag) {
  if (tag == "VBox") return std::make_unique<VBox>();
  if (tag == "HBox") return std::make_unique<HBox>();
  if (tag == "Label") return std::make_unique<Label>();
  if (tag == "Button") return std::make_unique<Button>();
  if (tag == "CheckBox") return std::make_unique<CheckBox>();
  if (tag == "Progress") return std::make_unique<Progress>();
  if (tag == "RichEdit") return std::make_unique<RichEdit>();
  if (tag == "Control") return std::make_unique<Control>();
  return nullptr;
}

}  // namespace toolkit
