#include "sys/log/run_log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

#include "sys/log/log_redaction.h"

namespace sys {
namespace {

struct RunLogState {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink;
  std::vector<std::string> secrets;
};

RunLogState& State() {
  // Never destroyed: threads left to end with the process may still write while it exits.
  static RunLogState* state = new RunLogState;
  return *state;
}

std::string Stamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
  return text;
}

}  // namespace

std::shared_ptr<LogSink> SetRunLog(std::shared_ptr<LogSink> sink, std::vector<std::string> secrets) {
  RunLogState& state = State();
  std::lock_guard lock(state.mutex);
  state.secrets = std::move(secrets);
  return std::exchange(state.sink, std::move(sink));
}

bool RunLogActive() {
  RunLogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.sink != nullptr;
}

std::filesystem::path RunLogLocation() {
  RunLogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.sink ? state.sink->location() : std::filesystem::path();
}

void Log(std::string_view message) {
  RunLogState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.sink) return;
  try {
    const long thread = static_cast<long>(::syscall(SYS_gettid));
    std::string line = Stamp() + " [" + std::to_string(thread) + "] ";
    line += RedactSecrets(message, state.secrets);
    // One entry a line: a message's own line breaks would read as entries of their own.
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    state.sink->WriteLine(line);
  } catch (...) {
    // Out of memory while building a line: the line is lost, the caller goes on.
  }
}

ScopedRunLog::ScopedRunLog(std::shared_ptr<LogSink> sink, std::vector<std::string> secrets) {
  {
    RunLogState& state = State();
    std::lock_guard lock(state.mutex);
    previousSecrets_ = state.secrets;
  }
  previous_ = SetRunLog(std::move(sink), std::move(secrets));
}

ScopedRunLog::~ScopedRunLog() { SetRunLog(std::move(previous_), std::move(previousSecrets_)); }

}  // namespace sys
