/*
 * Maps the class of a failed job to the process's exit code and keeps the wording of every code.
 * The --help listing and the failure line on the terminal both read the same table, so a code is
 * described alike in both.
 */
#include "app/exit_codes.h"

#include <array>

namespace app {

ExitCode ExitCodeOf(const install::JobFailure& failure) {
  switch (install::FailureClassOf(failure)) {
    case product::FailureClass::kNotDelivered:
      return ExitCode::kNotDelivered;
    case product::FailureClass::kNotTrusted:
      return ExitCode::kNotTrusted;
    case product::FailureClass::kDamaged:
      return ExitCode::kDamaged;
    case product::FailureClass::kNoSpace:
      return ExitCode::kNoSpace;
    case product::FailureClass::kCancelled:
      return ExitCode::kStopped;
    // Shares the final return, which also catches any value without a case of its own, so the
    // function always yields a failure code.
    case product::FailureClass::kNotWritten:
      break;
  }
  return ExitCode::kNotWritten;
}

std::span<const ExitCodeMeaning> ExitCodeMeanings() {
  // Static, because the returned span outlives the call. --help prints the rows in this order; a
  // count larger than the rows would add a zeroed entry, listed as code 0 without a meaning.
  static constexpr std::array<ExitCodeMeaning, 10> kMeanings = {{
      {ExitCode::kInstalled, "installed (and --help, --version, --licence)"},
      {ExitCode::kFailed, "the installer could not run"},
      {ExitCode::kBadArguments, "bad arguments: an unknown option, a missing value, a folder that cannot be used"},
      {ExitCode::kAlreadyRunning, "another copy of the installer is running"},
      {ExitCode::kNotDelivered, "the package could not be downloaded"},
      {ExitCode::kNotTrusted, "the package is not signed by the publisher"},
      {ExitCode::kDamaged, "the package is damaged (not a readable archive)"},
      {ExitCode::kNotWritten, "the files could not be written"},
      {ExitCode::kNoSpace, "not enough disk space"},
      {ExitCode::kStopped, "stopped by Ctrl-C before anything was installed"},
  }};
  return kMeanings;
}

std::string_view MeaningOf(ExitCode code) {
  for (const ExitCodeMeaning& entry : ExitCodeMeanings()) {
    if (entry.code == code) return entry.meaning;
  }
  return {};
}

}  // namespace app
