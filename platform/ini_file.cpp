/*
 * Sets one key in an INI file by editing its lines and leaving the others, comments and order
 * included, as they were. WriteIniString checks the arguments, reads the whole file, lets Updated
 * produce the new text in memory and replaces the file atomically. No lock is taken here, so
 * callers that may write the same file at once must take turns, or one change can be lost.
 */
#include "platform/ini_file.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/atomic_file.h"
#include "platform/read_file.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A line without its line ending; `ending` is "\r\n", "\n" or "" (last line without one).
struct Line {
  std::string text;
  std::string ending;
};

// Keeps each line's own ending, so joining the lines again gives back the same bytes: "a\r\nb"
// becomes "a" with "\r\n" and "b" with none.
std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back({std::string(content), ""});
      break;
    }
    std::string_view text = content.substr(0, end);
    const bool crlf = !text.empty() && text.back() == '\r';
    if (crlf) text.remove_suffix(1);
    lines.push_back({std::string(text), crlf ? "\r\n" : "\n"});
    content.remove_prefix(end + 1);
  }
  return lines;
}

// The name between the brackets, trimmed; text after the "]" is ignored, so "[ Main ] x" gives
// "Main". An empty name is still a name, distinct from nullopt.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// Only the part before the first "=" counts. A commented line such as ";size=1" does not match
// "size", because its name is ";size".
bool IsKeyLine(std::string_view line, std::string_view key) {
  const std::size_t eq = line.find('=');
  return eq != std::string_view::npos && EqualsIgnoreAsciiCase(Trim(line.substr(0, eq)), key);
}

std::string Updated(std::string_view content, std::string_view section, std::string_view key, std::string_view value) {
  std::vector<Line> lines = SplitLines(content);
  // A single CRLF anywhere makes added lines end in CRLF; a replaced line keeps the ending it had.
  const std::string newline = content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string entry = std::string(key) + "=" + std::string(value);

  std::optional<std::size_t> sectionLine;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i].text);
    // The first section of that name is used, even when the name occurs again later.
    if (name && EqualsIgnoreAsciiCase(*name, section)) {
      sectionLine = i;
      break;
    }
  }

  if (!sectionLine) {
    // Without this the new header would be glued to an unterminated last line.
    if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = newline;
    lines.push_back({"[" + std::string(section) + "]", newline});
    lines.push_back({entry, newline});
  } else {
    // The new key goes after the section's last non-blank line, before the blank lines that
    // separate it from the next section.
    std::size_t insertAt = *sectionLine + 1;
    bool replaced = false;
    // Stops at the next header, so a key of the same name in another section is left alone.
    for (std::size_t i = *sectionLine + 1; i < lines.size() && !SectionName(lines[i].text); ++i) {
      if (IsKeyLine(lines[i].text, key)) {
        lines[i].text = entry;
        replaced = true;
        break;
      }
      // For "[A]", "x=1", a blank line and "[B]", this ends at 2, directly after "x=1".
      if (!Trim(lines[i].text).empty()) insertAt = i + 1;
    }
    if (!replaced) {
      // insertAt is at least 1, so the line before it exists; it may be the file's last line and
      // lack an ending.
      if (lines[insertAt - 1].ending.empty()) lines[insertAt - 1].ending = newline;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), Line{entry, newline});
    }
  }

  std::string out;
  for (const Line& line : lines) out.append(line.text).append(line.ending);
  return out;
}

}  // namespace

bool WriteIniString(const fs::path& file, std::string_view section, std::string_view key, std::string_view value) {
  // These characters would change the file's structure: a line break starts a new line, "]" ends
  // the section name early and "=" ends the key early, so the entry could not be found again.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || Trim(key).empty()) {
    return false;
  }
  std::string content;
  const ReadStatus status = ReadWholeFile(file, content);
  // Going on after a failed read could replace existing settings with little more than the new
  // entry.
  if (status == ReadStatus::kError) return false;
  // Keep the permissions of an existing file; a new one is readable by all, as a created file is.
  mode_t mode = 0644;
  struct stat st {};
  // The mask drops the file type bits and keeps the permission bits, set-ID and sticky bits
  // included.
  if (status == ReadStatus::kOk && ::stat(file.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // Section and key are trimmed to match the trimmed names they are compared with; the value keeps
  // its spaces.
  return WriteFileAtomically(file, Updated(content, Trim(section), Trim(key), value), mode);
}

}  // namespace platform
