#include "zip/entry_name.h"

#include <array>

#include "zip/zip_entry.h"
#include "platform/utf8.h"

namespace zip {
namespace {

bool IsSeparator(char32_t c) { return c == U'/' || c == U'\\'; }

// Applies the first rule that fits; false when none does.
bool ApplyOneRule(std::u32string& name) {
  if (name.size() >= 2 && name[1] == U':') {
    name.erase(0, 2);
    return true;
  }
  if (!name.empty() && IsSeparator(name[0])) {
    name.erase(0, 1);
    return true;
  }
  static constexpr std::array<std::u32string_view, 4> kClimbs = {U"\\..\\", U"\\../", U"/../", U"/..\\"};
  for (std::u32string_view climb : kClimbs) {
    if (auto pos = name.find(climb); pos != std::u32string::npos) {
      name.erase(0, pos + climb.size());
      return true;
    }
  }
  if (name.size() >= 3 && name[0] == U'.' && name[1] == U'.' && IsSeparator(name[2])) {
    name.erase(0, 3);
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> MakeEntryName(std::string_view stored) {
  if (stored.size() > kMaxStoredNameBytes) return std::nullopt;
  if (auto zero = stored.find('\0'); zero != std::string_view::npos) stored = stored.substr(0, zero);

  std::u32string name;
  name.reserve(stored.size());
  for (std::size_t pos = 0; pos < stored.size();) name.push_back(platform::DecodeUtf8(stored, pos));
  if (name.size() > kMaxEntryNameChars) return std::nullopt;

  while (ApplyOneRule(name)) {
  }

  std::string out;
  out.reserve(name.size());
  for (char32_t c : name) platform::AppendUtf8(out, c);
  return out;
}

bool EndsInSeparator(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace zip
