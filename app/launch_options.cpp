/*
 * Turns the command line into LaunchOptions, or into one line saying why it is refused, and builds
 * the --help text. getopt_long splits the arguments while the loop records what was given; rules
 * that involve several options are checked after the loop, so the order on the command line does
 * not matter. The first problem found ends the parsing. The usage text takes its exit codes from
 * ExitCodeMeanings, so that list needs no second copy here.
 */
#include "app/launch_options.h"

#include <getopt.h>

#include <vector>

#include "app/exit_codes.h"
#include "sys/format.h"

namespace app {
namespace {

// Starts above the character range, so that no id can be mistaken for the ':' and '?' that
// getopt_long returns for errors.
enum OptionId : int { kUnattended = 1000, kDir, kLaunch, kHelp, kVersion, kLicence };

// getopt_long also accepts unambiguous prefixes: --v means --version, but --l fits both --launch
// and --licence and is refused. A new option can therefore make a working abbreviation ambiguous.
// The zeroed row ends the table.
constexpr option kOptions[] = {
    {"unattended", no_argument, nullptr, kUnattended},
    {"dir", required_argument, nullptr, kDir},
    {"launch", no_argument, nullptr, kLaunch},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"licence", no_argument, nullptr, kLicence},
    {nullptr, 0, nullptr, 0},
};

// The options stay at their defaults beside an error, so callers must test error before they look
// at the mode.
ParsedLaunchOptions Refused(std::string error) { return ParsedLaunchOptions{{}, std::move(error)}; }

}  // namespace

ParsedLaunchOptions ParseLaunchOptions(std::span<const std::string_view> args) {
  // getopt_long wants a writable argv of its own, which it permutes.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("VantoriaSetup");
  for (std::string_view arg : args) storage.emplace_back(arg);
  std::vector<char*> argv;
  // The pointers lead into the strings of storage, so they are taken only once it is complete.
  // Growing it later could move the strings and leave argv dangling.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  LaunchOptions options;
  bool unattended = false;
  bool dirGiven = false;
  int modes = 0;  // --unattended, --help, --version, --licence: one at most
  // 0 starts getopt over (glibc), so that each call reads its own arguments; the leading ":"
  // and opterr = 0 keep its own messages off stderr: the caller prints ours.
  optind = 0;
  opterr = 0;
  const int argc = static_cast<int>(storage.size());
  for (;;) {
    const int id = getopt_long(argc, argv.data(), ":", kOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kUnattended:
        if (unattended) return Refused("--unattended is given twice");
        unattended = true;
        options.mode = LaunchOptions::Mode::kUnattended;
        ++modes;
        break;
      case kDir:
        if (dirGiven) return Refused("--dir is given twice");
        dirGiven = true;
        options.dir = optarg != nullptr ? optarg : "";
        // Catches --dir= with nothing after it, which getopt_long accepts as an empty value. The
        // front() call below relies on this.
        if (options.dir.empty()) return Refused("--dir needs a folder: --dir=PATH");
        break;
      case kLaunch:
        options.launch = true;
        break;
      case kHelp:
        options.mode = LaunchOptions::Mode::kHelp;
        ++modes;
        break;
      case kVersion:
        options.mode = LaunchOptions::Mode::kVersion;
        ++modes;
        break;
      case kLicence:
        options.mode = LaunchOptions::Mode::kLicence;
        ++modes;
        break;
      case ':':
        return Refused(sys::FormatText("%s needs a value", argv[optind - 1]));
      default:  // '?': not one of ours, or an ambiguous abbreviation
        return Refused(sys::FormatText("unknown option %s", argv[optind - 1]));
    }
  }
  // getopt_long has moved the arguments that are not options to the end, so optind now stands at
  // the first of them, if there is one.
  if (optind < argc) return Refused(sys::FormatText("unexpected argument %s", argv[optind]));
  // mode holds only the last one given, so the count is what reveals a combination: --help
  // --version makes 2, and so does --help twice.
  if (modes > 1) return Refused("--unattended, --help, --version and --licence go alone");
  if ((dirGiven || options.launch) && !unattended) return Refused("--dir and --launch go with --unattended");
  if (dirGiven && options.dir.front() != '/') {
    return Refused(sys::FormatText("--dir needs an absolute folder, not %s", options.dir.c_str()));
  }
  return ParsedLaunchOptions{options, std::nullopt};
}

std::string UsageText(std::string_view program) {
  const std::string name(program);
  std::string text = sys::FormatText(
      "Usage: %s                 the installer window\n"
      "       %s --unattended [--dir=PATH] [--launch]\n"
      "       %s --help | --version | --licence\n"
      "\n"
      "  --unattended   install without a window and without a display: download the package,\n"
      "                 check its publisher's signature, put the files in place, register the\n"
      "                 product and make its links, printing the progress. Running it means\n"
      "                 accepting the licence agreement (--licence prints it).\n"
      "  --dir=PATH     the folder the product folder (Corvandel/) goes into; an absolute path.\n"
      "                 Default: the folder the window proposes.\n"
      "  --launch       start the product once it is installed (not started otherwise).\n"
      "  --licence      print the licence agreement and exit.\n"
      "  --help         print this text and exit.\n"
      "  --version      print the installer's version and exit.\n"
      "\n"
      "Exit codes:\n",
      name.c_str(), name.c_str(), name.c_str());
  // Codes are right-aligned to three columns, so 0 and 130 line up. The meaning is copied into a
  // string because %s needs a terminated one.
  for (const ExitCodeMeaning& entry : ExitCodeMeanings()) {
    text += sys::FormatText("  %3d  %s\n", ToInt(entry.code), std::string(entry.meaning).c_str());
  }
  return text;
}

}  // namespace app
