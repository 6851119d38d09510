/*
 * Waits for a child server to publish its port through a file, and reads log files back as lines.
 */
#include "tests/support/https/port_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace testsupport {

int AwaitPortFile(ChildProcess& process, const std::filesystem::path& portFile,
                  const std::filesystem::path& outputLog, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && process.Running()) {
    std::ifstream in(portFile);
    // A missing or empty file fails the extraction and 0 is refused, so the loop tries again. The
    // stream is opened anew on each turn to see what the server wrote since.
    if (int port = 0; in >> port && port > 0) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream output(outputLog);
  ADD_FAILURE() << what << " did not start: " << output.rdbuf();
  return -1;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
