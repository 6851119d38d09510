/*
 * Serves skin entries as whole files below a root folder, giving nothing for a path that is
 * refused or a file that cannot be read.
 */
#include "toolkit/skin/folder_skin_source.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "toolkit/skin/skin_path.h"

namespace toolkit {

FolderSkinSource::FolderSkinSource(std::filesystem::path root) : root_(std::move(root)) {}

std::optional<std::string> FolderSkinSource::Read(std::string_view normalizedPath) {
  // The checks below rely on the normalised form: "a/../../b" becomes "../b" and is refused.
  const std::string path = NormalizeSkinPath(normalizedPath);
  if (path.empty() || path.front() == '/' || path.back() == '/' || !StaysInsideRoot(path)) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path full = root_ / std::filesystem::path(path);
  // With the error code overload a failed lookup yields false instead of throwing.
  if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
  std::ifstream in(full, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace toolkit
