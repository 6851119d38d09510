#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Sets `key` in `section` of an INI file the way WritePrivateProfileString does: the file, the
// section and the key are created as needed; an existing key (section and key names match
// without regard to ASCII case, ignoring the blanks around them) gets the new value; every other
// line, comments included, stays as it was, and the file's line ending is kept. The file is
// replaced atomically. False, with the file untouched, when it cannot be written or when a name
// or the value would break the line structure (a line break; "]" in the section; "=" in the key;
// an empty key).
bool WriteIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                    std::string_view value);

}  // namespace platform
