#include "install/shortcuts/create_shortcut.h"

#include <system_error>

#include "platform/atomic_file.h"

namespace install {

bool CreateShortcut(const std::filesystem::path& target, const std::filesystem::path& link, LinkRights rights) {
  std::error_code ignored;
  std::filesystem::remove(link, ignored);
  const std::string folder = target.parent_path().string();
  const std::string text = DesktopEntryText(link.stem().string(), target.string(), folder, rights);
  return platform::WriteFileAtomically(link, text, 0755);
}

}  // namespace install
