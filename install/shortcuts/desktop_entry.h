#pragma once

#include <string>
#include <string_view>

namespace install {

// The text of a freedesktop Desktop Entry that starts `target` directly (no arguments) in
// `workingFolder`, shown under `name`. `target` is quoted and escaped so that the desktop starts
// exactly that file whatever its path holds (blanks, quotes, "%", "$", "`", backslashes); a
// path with "%" is started through /usr/bin/env, which GLib-based desktops need.
std::string DesktopEntryText(std::string_view name, std::string_view target, std::string_view workingFolder);

// How a link starts its target: with the rights of whoever opens it, or with administrator
// rights asked for through pkexec (the uninstaller of an installation for every user).
enum class LinkRights { kOpener, kAdministrator };

// The entry as above; with kAdministrator the target is started as "pkexec <target>".
std::string DesktopEntryText(std::string_view name, std::string_view target, std::string_view workingFolder,
                             LinkRights rights);

// One argument of an Exec key, as written in the file: in double quotes, with '"', '`', '$' and
// '\' escaped inside the quotes, '%' doubled, then the whole escaped as a string value.
std::string QuoteExecArgument(std::string_view argument);

// A string value as written in the file: '\' and line breaks, tabs and carriage returns escaped.
std::string EscapeStringValue(std::string_view value);

}  // namespace install
