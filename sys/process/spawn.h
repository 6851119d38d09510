#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "sys/process/environment.h"

namespace sys {

// The account a started program runs under, when it differs from the installer's.
struct UserIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary groups
  std::string name;
  std::string home;
};

struct SpawnRequest {
  std::string program;                // absolute or relative path of the file to execute
  std::vector<std::string> argv;      // argv[0] included; empty means { program }
  std::string workingFolder;          // empty: the installer's current folder
  std::optional<UserIdentity> user;   // switch to this account before the program starts
  Environment environment;            // what the program gets (with HOME, USER and LOGNAME
                                      // replaced for another account)
};

// Starts a program that lives on independently: it runs in a session of its own (so it survives
// the installer and its terminal), with stdin on /dev/null, no other inherited descriptors beyond
// stdout and stderr, the default signal dispositions and an empty signal mask. The program is
// never waited for and never left as a zombie: an intermediate child starts it and is reaped at
// once, so the program is adopted by init.
//
// True once the program's image has been executed; false when anything up to and including the
// exec failed (missing file, no permission, working folder or account switch refused). No shell
// is involved: the path and the arguments reach the program exactly as given.
bool SpawnDetached(const SpawnRequest& request);

}  // namespace sys
