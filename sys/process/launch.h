#pragma once

#include <string>

#include "sys/process/environment.h"

namespace sys {

// Starts the installed product with the desktop user's rights: `program` runs with its own path
// as its only argument, in `workingFolder`. When the installer runs as root on behalf of a user
// (sudo, pkexec) the program runs as that user; when that user cannot be resolved nothing starts.
// False, and nothing started, when there is no graphical session to show it in or the start
// failed. Never waits for the program.
//
// Every program started here gets `environment` (the one the installer was given at its start,
// see Environment), never the installer's current one.
bool LaunchAsDesktopUser(const std::string& program, const std::string& workingFolder,
                         const Environment& environment);

// Opens `file` the way the desktop's "open" does: an executable file is started directly with
// `parameters` split like a command line (no shell), in the installer's current folder; anything
// else (a document, an address) is handed to xdg-open, without parameters. True when a program
// was started.
bool ShellOpen(const std::string& file, const std::string& parameters, const Environment& environment);

// Registers a DLL silently: `regsvr32 /s "<dll>"`, with regsvr32 found on PATH. False when there
// is none or it could not be started. Does not wait for the registration.
bool RegisterDll(const std::string& dllPath, const Environment& environment);

// Starts a command line without waiting: `program` is the file executed when not empty, else the
// command line's first piece (searched on PATH when it has no "/"); `workingFolder` is used when
// not empty. True when the process was started.
bool RunHidden(const std::string& commandLine, const std::string& program, const std::string& workingFolder,
               const Environment& environment);

}  // namespace sys
