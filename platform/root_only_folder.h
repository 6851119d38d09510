#pragma once

#include <filesystem>

namespace platform {

// Whether only root can change what `folder` names: every folder on the way to it that exists,
// along the path as written and along what its links resolve to, belongs to root and cannot be
// written by another user (group write is allowed for group root only). A sticky folder others
// may write to (/tmp) counts when the next part of the path already exists and is root's: a
// user can neither rename nor replace it, but could make a missing part first. Where root
// installs for every user it writes only into such a folder, so that no user can move its
// writes elsewhere. False for a relative path or one that cannot be inspected.
bool OnlyRootCanChange(const std::filesystem::path& folder);

}  // namespace platform
