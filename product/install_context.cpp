#include "product/install_context.h"

#include <utility>

#include "platform/folder_path.h"

namespace product {

void InstallContext::SetIdentity(Identity identity) {
  if (identitySet_) return;
  identity_ = std::move(identity);
  identitySet_ = true;
}

void InstallContext::SetInstallDir(std::string dir) {
  // An unknown folder stays unknown: it never becomes the root folder.
  platform::AddTrailingSlash(dir, platform::EmptyFolder::kStaysEmpty);
  installDir_ = std::move(dir);
}

}  // namespace product
