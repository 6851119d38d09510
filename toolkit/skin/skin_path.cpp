/*
 * Rewrites skin paths purely as text, without touching the disk. The other functions build on the
 * form NormalizeSkinPath produces: JoinSkinPath ends in it, and StaysInsideRoot judges its result.
 */
#include "toolkit/skin/skin_path.h"

#include <vector>

#include "platform/folder_path.h"

namespace toolkit {

std::string NormalizeSkinPath(std::string_view path) {
  std::vector<std::string_view> segments;
  std::string unified(path);
  for (char& c : unified) {
    if (c == '\\') c = '/';
  }
  // Noted now because splitting loses the trailing slash.
  const bool folder = !unified.empty() && unified.back() == '/';
  std::string_view rest(unified);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    // In "a/../../b" the first ".." removes "a", the second finds nothing to remove and stays,
    // giving "../b".
    if (segment == ".." && !segments.empty() && segments.back() != "..") {
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i != 0) out += '/';
    out += segments[i];
  }
  // A folder that cancels out, as "a/../", stays empty rather than becoming "/".
  if (folder && !out.empty()) out += '/';
  return out;
}

std::string JoinSkinPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  platform::AddTrailingSlash(joined, platform::EmptyFolder::kStaysEmpty);  // after a "\" the "/" drops out below
  joined += name;
  return NormalizeSkinPath(joined);
}

bool StaysInsideRoot(std::string_view normalizedPath) {
  // Normalising leaves ".." only at the front, so checking there is enough. The slash in the
  // comparison lets a name like "..a" pass.
  return !(normalizedPath == ".." || normalizedPath.starts_with("../"));
}

std::string HighDensityName(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  // A leading dot starts a hidden name, not an extension.
  const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
  const size_t at = hasExtension ? dot : path.size();
  std::string name(path.substr(0, at));
  name += "@2x";
  name += path.substr(at);
  return name;
}

}  // namespace toolkit
