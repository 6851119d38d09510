#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Where the run log's lines go. The real one is a file in the user's cache folder (RunLogFile);
// tests put one of their own in its place.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // One finished line (time stamp, thread, message; secrets already removed), without its
  // newline. Called one line at a time, from any thread.
  virtual void WriteLine(std::string_view line) = 0;
  // Where a support person finds the lines; empty when they are kept nowhere they could ask for.
  virtual std::filesystem::path location() const { return {}; }
};

// The run log: the one process-wide service besides the thread registry. It is set once at start
// (and by tests around their cases); every layer writes to it through Log. Every line passes
// RedactSecrets on its way, with the texts given here as the known secrets (the statistics
// signing key), so no caller can write a password, an authorization or a key by mistake.
//
// Sets the log (null: lines are dropped) and returns the one it replaces. Thread-safe.
std::shared_ptr<LogSink> SetRunLog(std::shared_ptr<LogSink> sink, std::vector<std::string> secrets = {});

// True while a log is set: callers skip building lines (libcurl's trace) nobody keeps.
bool RunLogActive();

// The set log's location (RunLogFile: its file); empty when there is none.
std::filesystem::path RunLogLocation();

// Writes one message, stamped with the local time to the millisecond and the calling thread's
// id. Never fails outwardly: a log that cannot be written costs its lines, nothing else.
void Log(std::string_view message);

// Sets a log for the life of the object and puts the previous one back after it (tests).
class ScopedRunLog {
 public:
  explicit ScopedRunLog(std::shared_ptr<LogSink> sink, std::vector<std::string> secrets = {});
  ~ScopedRunLog();
  ScopedRunLog(const ScopedRunLog&) = delete;
  ScopedRunLog& operator=(const ScopedRunLog&) = delete;

 private:
  std::shared_ptr<LogSink> previous_;
  std::vector<std::string> previousSecrets_;
};

}  // namespace sys
