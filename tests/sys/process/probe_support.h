#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace processtest {

// What the probe program recorded about its start.
struct ProbeReport {
  std::vector<std::string> args;  // argv, argv[0] first
  std::string cwd;
  long pid = 0;
  long sid = 0;
  long uid = -1;
  std::vector<int> extraFds;  // open descriptors above 2
  std::vector<std::string> env;  // its environment, "NAME=value" in order
};

// Copies the probe program to `target` (creating its folders), executable.
void InstallProbe(const std::filesystem::path& target);

// Waits (up to a generous limit, for slow sanitizer builds) for the probe's report at `file`.
bool WaitForReport(const std::filesystem::path& file, ProbeReport& report);

// Child processes of this process that are zombies ("Z" in /proc/<pid>/stat) or any children.
std::vector<long> ChildrenOfThisProcess(bool zombiesOnly);

}  // namespace processtest
