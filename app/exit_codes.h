#pragma once

#include <span>
#include <string_view>

#include "install/job/job_failure.h"

namespace app {

// The process's exit codes. The window always ends with kInstalled; an unattended run ends with
// the class of what happened, so that a deployment tool can tell a network outage from a refused
// package or a full disk without reading the output.
enum class ExitCode : int {
  kInstalled = 0,
  kFailed = 1,         // the installer itself could not run (no worker thread)
  kBadArguments = 2,   // an unknown option, a missing value, a folder that cannot be used
  kAlreadyRunning = 3, // another copy of the installer is running
  kNotDelivered = 10,  // the package did not arrive
  kNotTrusted = 11,    // the package is not signed by the publisher
  kDamaged = 12,       // the package is not a readable archive
  kNotWritten = 13,    // the files could not be put in place
  kNoSpace = 14,       // not enough space for the files
  kStopped = 130,      // stopped by Ctrl-C (or SIGTERM, SIGHUP) before anything was installed
};

// The exit code of an installation that failed with `failure`: its outcome class
// (install::FailureClassOf), in the one place that turns classes into codes.
ExitCode ExitCodeOf(const install::JobFailure& failure);

// What each code means, in --help's words.
struct ExitCodeMeaning {
  ExitCode code;
  std::string_view meaning;
};
std::span<const ExitCodeMeaning> ExitCodeMeanings();
// The meaning of `code` ("" for a code not in the list).
std::string_view MeaningOf(ExitCode code);

inline int ToInt(ExitCode code) { return static_cast<int>(code); }

}  // namespace app
