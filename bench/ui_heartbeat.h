#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace bench {

// Measures how long the UI thread goes without answering: a task posted to the UI loop every
// `period` notes when it runs, and the longest gap between two runs, less the period, is the
// longest time the loop took to come back to its queue (painting, a click handler, anything that
// blocks). UI thread only; the beats stop when the object goes.
class UiHeartbeat {
 public:
  explicit UiHeartbeat(std::chrono::milliseconds period = std::chrono::milliseconds(5), double reportAboveMs = 20.0);
  ~UiHeartbeat();
  UiHeartbeat(const UiHeartbeat&) = delete;
  UiHeartbeat& operator=(const UiHeartbeat&) = delete;

  void Start();
  // The longest gap seen so far beyond the period, in milliseconds, and the number of beats.
  double longestStallMs() const;
  long beats() const;
  // Every stall longer than `reportAboveMs`: when it ended (milliseconds since Start), its length,
  // and how much of it the UI thread spent running (its own processor time, in milliseconds): a
  // stall the thread spent working is work on the UI thread; one it spent waiting is a block
  // (a system call, a lock) or a processor taken by other threads.
  struct Stall {
    double endedAtMs = 0;
    double lengthMs = 0;
    double runningMs = 0;
  };
  std::vector<Stall> stalls() const;

 private:
  struct State;
  static void Beat(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace bench
