#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/markup/attribute_list.h"
#include "toolkit/paint/colour.h"
#include "toolkit/paint/font_description.h"

namespace toolkit {

// Fonts, text colours and style classes of the theme's global file, registered before any window
// exists and read by every layout.
class GlobalResources {
 public:
  // Parses a `Global` document. Definitions are added to what is already registered (a later
  // definition of the same id or name replaces the earlier one). False when the text is not XML
  // or its root is not `Global`; nothing is registered then.
  bool LoadFromXml(std::string_view xml);

  void AddFont(const std::string& id, const FontSpec& font, bool isDefault);
  void AddColour(const std::string& name, Argb value) { colours_[name] = value; }
  void AddClass(const std::string& name, AttributeList attributes) { classes_[name] = std::move(attributes); }

  // The font of that id; the default font for an unknown or empty id.
  const FontSpec& Font(std::string_view id) const;
  bool HasFont(std::string_view id) const { return fonts_.find(std::string(id)) != fonts_.end(); }
  const FontSpec& DefaultFont() const;
  std::optional<Argb> Colour(std::string_view name) const;
  const AttributeList* Class(std::string_view name) const;

  size_t font_count() const { return fonts_.size(); }
  size_t colour_count() const { return colours_.size(); }
  size_t class_count() const { return classes_.size(); }

 private:
  std::map<std::string, FontSpec, std::less<>> fonts_;
  std::string defaultFontId_;
  std::map<std::string, Argb, std::less<>> colours_;
  std::map<std::string, AttributeList, std::less<>> classes_;
  FontSpec fallbackFont_;
};

}  // namespace toolkit
