#pragma once

#include <optional>

#include "sys/process/environment.h"
#include "sys/process/spawn.h"

namespace sys {

// Whether a graphical session can show a program started with `environment`: DISPLAY or
// WAYLAND_DISPLAY is set in it and not empty.
bool HasGraphicalSession(const Environment& environment);

// Who sits at the desktop, as far as the installer's own rights differ from theirs.
enum class DesktopUserKind {
  kSelf,     // the installer already runs as the desktop user: start programs as they are
  kOther,    // the installer runs as root on behalf of a user: switch to that user
  kUnknown,  // root on behalf of someone whose account cannot be resolved: start nothing
};

struct DesktopUser {
  DesktopUserKind kind = DesktopUserKind::kSelf;
  std::optional<UserIdentity> identity;  // set for kOther
};

// Looks the desktop user up: when the installer's effective user is root and SUDO_UID (else
// PKEXEC_UID) names another user, that user's ids, primary group, supplementary groups, name and
// home, from the user database.
DesktopUser FindDesktopUser();

}  // namespace sys
