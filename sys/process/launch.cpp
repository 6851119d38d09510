/*
 * Turns start requests into a SpawnRequest and hands it to SpawnDetached, whose result becomes the
 * return value. RegisterDll is the one that builds a command line first and goes through
 * RunHidden, which splits it again into arguments. No state is kept between calls, and false
 * covers both a refusal before the spawn and a spawn that failed.
 */
#include "sys/process/launch.h"

#include <optional>
#include <utility>
#include <vector>

#include "sys/format.h"
#include "sys/process/command_line.h"
#include "sys/process/desktop_session.h"
#include "sys/process/path_search.h"
#include "sys/process/spawn.h"

namespace sys {

bool LaunchAsDesktopUser(const std::string& program, const std::string& workingFolder,
                         const Environment& environment) {
  if (!HasGraphicalSession(environment)) return false;
  DesktopUser user = FindDesktopUser();
  // Never fall back to starting the product with the installer's own (root) rights.
  if (user.kind == DesktopUserKind::kUnknown) return false;
  SpawnRequest request;
  request.program = program;
  request.argv = {program};
  request.workingFolder = workingFolder;
  // An identity set here makes the child switch groups, gid and uid before the exec. Without one
  // the program keeps the installer's account.
  request.user = std::move(user.identity);
  request.environment = environment;
  return SpawnDetached(request);
}

bool ShellOpen(const std::string& file, const std::string& parameters, const Environment& environment) {
  SpawnRequest request;
  request.environment = environment;
  if (IsExecutableFile(file)) {
    request.program = file;
    request.argv = {file};
    for (std::string& arg : SplitArguments(parameters)) request.argv.push_back(std::move(arg));
    return SpawnDetached(request);
  }
  // A missing file, or one without execute permission, also arrives here. True then says only that
  // xdg-open started, not that it could open the file.
  std::optional<std::string> opener = FindOnPath("xdg-open");
  if (!opener) return false;
  request.program = *opener;
  request.argv = {*opener, file};
  return SpawnDetached(request);
}

bool RegisterDll(const std::string& dllPath, const Environment& environment) {
  std::optional<std::string> tool = FindOnPath("regsvr32");
  if (!tool) return false;
  // Quoted so that the split gives the path back exactly, whatever characters it holds.
  const std::string commandLine = FormatText("%s /s %s", QuoteArgument(*tool).c_str(), QuoteArgument(dllPath).c_str());
  // Naming the tool as the program spares RunHidden a second PATH search. The arguments still come
  // from the split: the tool's path, /s and the DLL path.
  return RunHidden(commandLine, *tool, std::string(), environment);
}

bool RunHidden(const std::string& commandLine, const std::string& program, const std::string& workingFolder,
               const Environment& environment) {
  SpawnRequest request;
  request.environment = environment;
  request.argv = SplitCommandLine(commandLine);
  if (!program.empty()) {
    request.program = program;
  } else {
    // front() needs at least one piece, so a line that splits into nothing is refused when no
    // program was named.
    if (request.argv.empty()) return false;
    const std::string& first = request.argv.front();
    // FindOnPath refuses names with a slash, so such a piece is used as it stands. A relative one
    // is resolved by the child after it has changed to workingFolder.
    if (first.find('/') != std::string::npos) {
      request.program = first;
    } else {
      std::optional<std::string> found = FindOnPath(first);
      if (!found) return false;
      request.program = *found;
    }
  }
  // Reached with no pieces only when the caller named a program; its path then serves as argv[0].
  if (request.argv.empty()) request.argv = {request.program};
  request.workingFolder = workingFolder;
  return SpawnDetached(request);
}

}  // namespace sys
