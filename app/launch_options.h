#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app {

// What the command line asks for. Without arguments: the window, as always.
struct LaunchOptions {
  enum class Mode {
    kWindow,      // no arguments: the installer window
    kUnattended,  // --unattended: the whole installation without a window
    kHelp,        // --help: the usage text
    kVersion,     // --version: the installer's version
    kLicence,     // --licence: the licence agreement that --unattended accepts
  };
  Mode mode = Mode::kWindow;
  // --dir=PATH: the folder the product folder goes into (absolute); empty for the default.
  std::string dir;
  // --launch: start the product once it is installed.
  bool launch = false;
};

// The parsed command line, or why it cannot be used (one line, no program name, no newline).
struct ParsedLaunchOptions {
  LaunchOptions options;
  std::optional<std::string> error;
};

// Reads `args` (without the program name). Options are --unattended, --dir=PATH (or --dir PATH),
// --launch, --help, --version and --licence; --dir and --launch need --unattended. Only the shape
// is checked here: whether the folder can be used is asked before the run starts. Options may be
// given once each; no other argument is taken.
ParsedLaunchOptions ParseLaunchOptions(std::span<const std::string_view> args);

// The --help text, naming the program `program` and listing the exit codes.
std::string UsageText(std::string_view program);

}  // namespace app
