/*
 * Parses a .desktop file strictly into its keys and the argument list its Exec line stands for, so
 * tests can compare both with what they expect. Lines after the header are cut at the first '='
 * and their values go through Unescape; Exec is split only after that, because its quoting lies
 * beneath the string escapes. An early return leaves ok false, with the keys read so far.
 */
#include "tests/install/steps/desktop_entry_reader.h"

#include <sstream>

#include "tests/support/isolated_home.h"

namespace installtest {
namespace {

std::string Unescape(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      // An unknown escape keeps both characters, so the backslash is not lost.
      default: out.push_back('\\'); out.push_back(next);
    }
  }
  return out;
}

// The Exec rules: blank-separated arguments; inside double quotes, a backslash escapes '"', '`',
// '$' and '\'; "%%" is a literal percent sign.
bool SplitExec(const std::string& exec, std::vector<std::string>& argv) {
  std::string current;
  bool inArg = false;
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        current.push_back(exec[++i]);
      } else if (c == '%') {
        // Within quotes "100%%" gives 100%, while a field code such as "%f" fails the whole split.
        if (i + 1 >= exec.size() || exec[i + 1] != '%') return false;
        current.push_back('%');
        ++i;
      } else {
        current.push_back(c);
      }
      continue;
    }
    if (c == ' ') {
      if (inArg) argv.push_back(current);
      current.clear();
      inArg = false;
    } else if (c == '"') {
      quoted = true;
      // Set at the opening quote, so that "" yields an empty argument instead of none.
      inArg = true;
    } else {
      current.push_back(c);
      inArg = true;
    }
  }
  if (quoted) return false;
  if (inArg) argv.push_back(current);
  return true;
}

}  // namespace

ReadEntry ReadDesktopEntry(const std::filesystem::path& file) {
  ReadEntry entry;
  std::istringstream lines(testsupport::ReadFile(file));
  std::string line;
  if (!std::getline(lines, line) || line != "[Desktop Entry]") return entry;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    // A blank or comment line has no '=' either, so it ends the reading with ok false.
    if (eq == std::string::npos) return entry;
    entry.keys[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
  }
  entry.ok = SplitExec(entry.keys["Exec"], entry.execArgv);
  return entry;
}

}  // namespace installtest
