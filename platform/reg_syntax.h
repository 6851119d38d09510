#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/reg_document.h"

namespace platform {

// The text form of one hive (HKEY_CURRENT_USER unless told): the .reg export syntax in UTF-8.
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

// Every section names `root` ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE") first.
inline constexpr std::string_view kCurrentUserRoot = "HKEY_CURRENT_USER";

// nullopt when the text does not follow the syntax, or a section names another root.
std::optional<RegDocument> ParseRegText(std::string_view text, std::string_view root = kCurrentUserRoot);

std::string FormatRegText(const RegDocument& document, std::string_view root = kCurrentUserRoot);

}  // namespace platform
