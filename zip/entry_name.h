#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zip {

// Turns the stored bytes of an entry name into the name the reader reports: decoded as UTF-8
// whatever the entry's flags say (ill-formed bytes become U+FFFD, a zero byte ends the name),
// then made safe to append to a folder by the four rules below, applied until none fits:
//   1. a second character ":" drops the first two (a drive designator);
//   2. a leading "\" or "/" is dropped;
//   3. everything up to and including the first "\..\", "\../", "/../" or "/..\" (looked for
//      in that order) is dropped;
//   4. a leading "..\" or "../" is dropped.
// Nothing when the stored name is kMaxStoredNameBytes + 1 bytes or longer.
std::optional<std::string> MakeEntryName(std::string_view stored);

// Whether `name` ends in "/" or "\": such an entry is a folder whatever its attributes say.
bool EndsInSeparator(std::string_view name);

}  // namespace zip
