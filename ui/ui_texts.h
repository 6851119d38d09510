#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/markup/string_table.h"

namespace ui {

// The installer's own texts (what the window's code shows, beside the texts its layouts name) in
// the language the toolkit was started with, read by key from that language's string table. A
// key the table lacks shows as itself, so that a gap is seen rather than an empty label.
class UiTexts {
 public:
  // `table` must outlive this object (the toolkit's table lives as long as the toolkit).
  explicit UiTexts(const toolkit::StringTable& table) : table_(&table) {}

  std::string Get(std::string_view key) const;
  // The text of `key` with every "{name}" of `values` replaced by its value. Values are inserted
  // as they stand: a brace in a value (a folder's name) is never read as a placeholder.
  std::string Format(std::string_view key,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> values) const;

 private:
  const toolkit::StringTable* table_;
};

// Every key the window's code reads from the table (the layouts' keys are in the layouts): each
// language's table holds all of them.
extern const std::initializer_list<std::string_view> kCodeTextKeys;

}  // namespace ui
