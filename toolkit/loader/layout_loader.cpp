/*
 * Turns layout XML into a control tree in one pass. LoadLayout parses the text, reads the size and
 * caption from the root element, then has Build create the first usable control and, by recursion,
 * what lies below it. A failure returns early with an error text and no layout.
 */
#include "toolkit/loader/layout_loader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

#include "toolkit/controls/control_factory.h"
#include "toolkit/markup/string_table.h"
#include "toolkit/markup/values.h"
#include "toolkit/paint/image_painter.h"

namespace toolkit {
namespace {

// LoadLayout starts at depth 1, so a control at depth 200 is still created but its children are
// not.
constexpr int kMaxDepth = 200;

std::unique_ptr<Control> Build(const pugi::xml_node& node, ControlOwner* owner, int depth) {
  std::unique_ptr<Control> control = CreateControl(node.name());
  if (!control) return nullptr;
  control->AttachOwner(owner);
  const StringTable* strings = owner != nullptr ? owner->strings() : nullptr;
  for (pugi::xml_attribute a : node.attributes()) {
    // Only a key value goes through Resolve, which makes a string that lives until the
    // SetAttribute call ends.
    if (strings != nullptr && StringTable::KeyOf(a.value())) {
      control->SetAttribute(a.name(), strings->Resolve(a.value()));
    } else {
      control->SetAttribute(a.name(), a.value());
    }
  }
  // Only a Box can hold children; elements inside another kind of control are ignored.
  auto* box = dynamic_cast<Box*>(control.get());
  if (box == nullptr || depth >= kMaxDepth) return control;
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    // An element that yields no control is dropped with its whole subtree, while its siblings are
    // still built.
    if (auto built = Build(child, owner, depth + 1)) box->Add(std::move(built));
  }
  return control;
}

}  // namespace

LayoutLoadResult LoadLayout(std::string_view xml, ControlOwner* owner) {
  LayoutLoadResult result;
  pugi::xml_document doc;
  // Attribute values keep their tabs and line breaks as written (the parser's default mode would
  // turn them into blanks).
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_wconv_attribute, pugi::encoding_utf8);
  if (!parsed) {
    result.error = std::string("layout is not well-formed XML: ") + parsed.description();
    return result;
  }
  // Text without an element gives a null node, whose name is empty, so it fails the check below.
  const pugi::xml_node window = doc.document_element();
  if (std::strcmp(window.name(), "Window") != 0) {
    result.error = "layout root is not a Window element";
    return result;
  }
  const int scale = owner ? owner->scale_percent() : 100;
  LoadedLayout layout;
  for (pugi::xml_attribute a : window.attributes()) {
    const std::string_view name = a.name();
    if (name == "size") {
      // A value that is no pair leaves the size at 0 by 0; negative sides become 0.
      if (auto pair = ParsePair(a.value())) {
        layout.size = {std::max(0, ScaleValue(pair->first, scale)), std::max(0, ScaleValue(pair->second, scale))};
      }
    } else if (name == "caption") {
      const Insets c = ParseBox(a.value());
      layout.caption = {ScaleValue(c.left, scale), ScaleValue(c.top, scale), ScaleValue(c.right, scale),
                        ScaleValue(c.bottom, scale)};
    }
  }
  for (pugi::xml_node child : window.children()) {
    if (child.type() != pugi::node_element) continue;
    layout.root = Build(child, owner, 1);
    // Elements that build nothing are passed over, and those after the first success are not
    // looked at.
    if (layout.root) break;
  }
  if (!layout.root) {
    result.error = "layout has no control element";
    return result;
  }
  result.layout = std::move(layout);
  return result;
}

}  // namespace toolkit
