/*
 * Records a folder tree as a map from relative path to state, so that two trees can be compared
 * with ==. The first pass takes type, mode and times from lstat, which describes a link itself and
 * not its target. The second reads file contents, which may change access times and so must come
 * last.
 */
#include "tests/zip/tree_compare.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace testzip {

std::map<std::string, PathState> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, PathState> tree;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    PathState state;
    state.type = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : S_ISREG(st.st_mode) ? 'f' : '?';
    state.mode = st.st_mode & 07777;
    state.mtime = st.st_mtim.tv_sec;
    state.atime = st.st_atim.tv_sec;
    tree[std::filesystem::relative(it->path(), root).string()] = state;
  }
  for (auto& [path, state] : tree) {
    if (state.type != 'f') continue;
    std::ifstream in(root / path, std::ios::binary);
    state.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return tree;
}

}  // namespace testzip
