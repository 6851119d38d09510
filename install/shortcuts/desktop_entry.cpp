#include "install/shortcuts/desktop_entry.h"

namespace install {

std::string EscapeStringValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped.push_back(c);
    }
  }
  // A leading blank would be taken for the blank after "=".
  if (!escaped.empty() && escaped.front() == ' ') escaped.replace(0, 1, "\\s");
  return escaped;
}

std::string QuoteExecArgument(std::string_view argument) {
  // Two layers: the Exec quoting rules first, then the string escaping of every key value, which
  // the desktop undoes before it reads the quotes (so a backslash ends up written four times).
  std::string quoted = "\"";
  for (const char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\':
        quoted.push_back('\\');
        quoted.push_back(c);
        break;
      case '%': quoted += "%%"; break;
      default: quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  return EscapeStringValue(quoted);
}

namespace {

// GLib refuses to load an entry whose first Exec argument, read before "%%" is turned back into
// "%", names no executable file, so GNOME would not show a link to a program under a folder with
// a "%" in its name. env takes that first place and starts the program itself. env reads an
// argument with "=" as a variable, so such a path keeps the plain form, which other desktops read.
constexpr const char* kProgramStarter = "/usr/bin/env";

bool NeedsStarter(std::string_view target) {
  return target.find('%') != std::string_view::npos && target.find('=') == std::string_view::npos;
}

// pkexec asks for an administrator's password and starts its argument as root; found on PATH as
// the desktop finds every program.
constexpr const char* kAdministratorStarter = "pkexec";

}  // namespace

std::string DesktopEntryText(std::string_view name, std::string_view target, std::string_view workingFolder) {
  return DesktopEntryText(name, target, workingFolder, LinkRights::kOpener);
}

std::string DesktopEntryText(std::string_view name, std::string_view target, std::string_view workingFolder,
                             LinkRights rights) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + EscapeStringValue(name) + "\n";
  text += "Exec=";
  if (rights == LinkRights::kAdministrator) {
    text += std::string(kAdministratorStarter) + " ";
  } else if (NeedsStarter(target)) {
    text += std::string(kProgramStarter) + " ";
  }
  text += QuoteExecArgument(target) + "\n";
  if (!workingFolder.empty()) text += "Path=" + EscapeStringValue(workingFolder) + "\n";
  return text;
}

}  // namespace install
