#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/reg_document.h"

namespace platform {

// The text form of the HKEY_CURRENT_USER hive: the .reg export syntax in UTF-8.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Vendor]
//   "name"="value"
//   @="default value"
//
// A section name runs to the last "]" of its line, so key names may hold "]". Inside quotes,
// "\\" and "\"" are escaped as regedit does; so that any value survives a round trip on a line of
// its own, "\n", "\r", "\t" and "\xHH" (other control bytes and bytes that are not UTF-8) are
// escaped too. Only string values are known; anything else makes the text unparsable.

// nullopt when the text does not follow the syntax.
std::optional<RegDocument> ParseRegText(std::string_view text);

std::string FormatRegText(const RegDocument& document);

}  // namespace platform
