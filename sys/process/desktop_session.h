#pragma once

#include <sys/types.h>

#include <functional>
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

// An account of the user database: its ids, primary group, supplementary groups, name and home.
using UserLookUp = std::function<std::optional<UserIdentity>(uid_t uid)>;
std::optional<UserIdentity> LookUpUser(uid_t uid);

// Looks the desktop user up: when `effectiveUid` is root and PKEXEC_UID (else SUDO_UID) in
// `environment` names another user, that user as `lookUp` finds them. A value that is not a uid,
// or a uid the database does not know, gives kUnknown; uid 0 or neither variable gives kSelf.
DesktopUser FindDesktopUser(uid_t effectiveUid, const Environment& environment, const UserLookUp& lookUp);

// The same for this process: its effective uid, its environment and the user database.
DesktopUser FindDesktopUser();

}  // namespace sys
