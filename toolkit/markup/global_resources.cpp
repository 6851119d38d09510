/*
 * Reads a theme document into three tables, for fonts, colours and attribute lists, and answers
 * lookups by name. LoadFromXml checks the parse result and the root before it touches a table,
 * then hands each recognised element to the matching Add method. A font lookup always yields a
 * font, going from the id to the default font and then to a fallback member, while colour and
 * class lookups report a miss to the caller.
 */
#include "toolkit/markup/global_resources.h"

#include <pugixml.hpp>

#include <cstring>

#include "toolkit/markup/values.h"

namespace toolkit {

bool GlobalResources::LoadFromXml(std::string_view xml) {
  pugi::xml_document doc;
  // Attribute values keep their tabs and line breaks as written (the parser's default mode would
  // turn them into blanks).
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_wconv_attribute, pugi::encoding_utf8);
  if (!parsed) return false;
  const pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), "Global") != 0) return false;

  for (pugi::xml_node node : root.children()) {
    if (node.type() != pugi::node_element) continue;
    const std::string_view tag = node.name();
    if (tag == "Font") {
      std::string id;
      FontSpec font;
      bool isDefault = false;
      for (pugi::xml_attribute a : node.attributes()) {
        const std::string_view name = a.name();
        const std::string_view value = a.value();
        if (name == "id") id = value;
        else if (name == "name") font.face = value;
        else if (name == "size") font.size = ParseNumber(value).value_or(font.size);
        else if (name == "bold") font.bold = ParseFlag(value);
        else if (name == "underline") font.underline = ParseFlag(value);
        else if (name == "italic") font.italic = ParseFlag(value);
        else if (name == "default") isDefault = ParseFlag(value);
      }
      if (font.size <= 0) font.size = 12;
      // Registered after the loop because attributes may come in any order; a font without an id
      // could not be looked up and is dropped.
      if (!id.empty()) AddFont(id, font, isDefault);
    } else if (tag == "TextColor") {
      std::string name;
      std::optional<Argb> value;
      for (pugi::xml_attribute a : node.attributes()) {
        const std::string_view attr = a.name();
        if (attr == "name") name = a.value();
        else if (attr == "value") value = ParseColour(a.value(), nullptr);
      }
      if (!name.empty() && value) AddColour(name, *value);
    } else if (tag == "Class") {
      std::string name;
      AttributeList list;
      for (pugi::xml_attribute a : node.attributes()) {
        std::string attr = a.name();
        if (attr == "name") {
          name = a.value();
          continue;
        }
        // "value" would clash with the attribute lists' own syntax in some producers, so the
        // global file may write it "_value".
        if (attr == "_value") attr = "value";
        list.emplace_back(std::move(attr), a.value());
      }
      if (!name.empty()) AddClass(name, std::move(list));
    }
  }
  return true;
}

void GlobalResources::AddFont(const std::string& id, const FontSpec& font, bool isDefault) {
  fonts_[id] = font;
  // The first font registered serves as default until one is flagged, and a later flagged font
  // takes over from an earlier one.
  if (isDefault || defaultFontId_.empty()) defaultFontId_ = id;
}

const FontSpec& GlobalResources::DefaultFont() const {
  const auto it = fonts_.find(defaultFontId_);
  return it == fonts_.end() ? fallbackFont_ : it->second;
}

const FontSpec& GlobalResources::Font(std::string_view id) const {
  const auto it = fonts_.find(id);
  return it == fonts_.end() ? DefaultFont() : it->second;
}

std::optional<Argb> GlobalResources::Colour(std::string_view name) const {
  const auto it = colours_.find(name);
  if (it == colours_.end()) return std::nullopt;
  return it->second;
}

const AttributeList* GlobalResources::Class(std::string_view name) const {
  const auto it = classes_.find(name);
  // The pointer leads into the map and stays valid while other classes are added; registering the
  // same name again changes the list behind it.
  return it == classes_.end() ? nullptr : &it->second;
}

}  // namespace toolkit
