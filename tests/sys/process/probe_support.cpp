#include "tests/sys/process/probe_support.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/isolated_home.h"

namespace processtest {
namespace fs = std::filesystem;

void InstallProbe(const fs::path& target) {
  fs::create_directories(target.parent_path());
  fs::copy_file(VANTORIA_PROCESS_PROBE, target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

bool WaitForReport(const fs::path& file, ProbeReport& report) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The probe renames a finished file into place, so a file that exists is complete.
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::istringstream lines(testsupport::ReadFile(file));
  // The lists are appended to below; without this reset a reused report would keep the previous
  // run's arguments.
  report = ProbeReport{};
  for (std::string line; std::getline(lines, line);) {
    // Only the first '=' splits: "env=A=b" gives key "env" and value "A=b".
    const auto eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "arg") report.args.push_back(value);
    if (key == "cwd") report.cwd = value;
    if (key == "pid") report.pid = std::stol(value);
    if (key == "sid") report.sid = std::stol(value);
    if (key == "uid") report.uid = std::stol(value);
    if (key == "fd") report.extraFds.push_back(std::stoi(value));
    if (key == "env") report.env.push_back(value);
  }
  return true;
}

std::vector<long> ChildrenOfThisProcess(bool zombiesOnly) {
  std::vector<long> children;
  const long self = getpid();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = testsupport::ReadFile(entry.path() / "stat");
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses, so read after the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0;
    // For "12 (a) b) S 7" the rest is " S 7": state 'S', parent 7.
    rest >> state >> ppid;
    if (ppid == self && (!zombiesOnly || state == 'Z')) children.push_back(std::stol(name));
  }
  return children;
}

}  // namespace processtest
