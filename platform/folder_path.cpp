/*
 * Adds the missing "/" and handles the empty text first, since back() needs at least one
 * character.
 */
#include "platform/folder_path.h"

namespace platform {

void AddTrailingSlash(std::string& folder, EmptyFolder empty) {
  if (folder.empty()) {
    if (empty == EmptyFolder::kBecomesRoot) folder.push_back('/');
    return;
  }
  if (folder.back() != '/') folder.push_back('/');
}

}  // namespace platform
