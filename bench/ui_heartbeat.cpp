/*
 * Times a task that reposts itself to the UI loop, taking its lateness as time the loop was held
 * up. Start sets the reference point; Beat measures from it, moves it on and posts the next beat.
 * The queued task shares ownership of the state, so the state can outlive the object.
 */
#include "bench/ui_heartbeat.h"

#include <time.h>

#include <algorithm>

#include "threads/thread_registry.h"

namespace bench {
namespace {

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

struct UiHeartbeat::State {
  std::chrono::milliseconds period;
  double reportAboveMs = 0;
  bool running = false;
  std::chrono::steady_clock::time_point started;
  std::vector<Stall> stalls;
  std::chrono::steady_clock::time_point last;
  double lastCpuMs = 0;
  double longestMs = 0;
  long beats = 0;
};

UiHeartbeat::UiHeartbeat(std::chrono::milliseconds period, double reportAboveMs) : state_(std::make_shared<State>()) {
  state_->period = period;
  state_->reportAboveMs = reportAboveMs;
}

// A beat still queued sees the cleared flag, returns and posts no successor, which ends the chain.
UiHeartbeat::~UiHeartbeat() { state_->running = false; }

void UiHeartbeat::Start() {
  state_->running = true;
  state_->last = std::chrono::steady_clock::now();
  // This clock belongs to the calling thread, so Start must run on the thread that runs the beats.
  state_->lastCpuMs = ThreadCpuMs();
  state_->started = state_->last;
  threads::PostDelayedTask(threads::kUiThreadId, [state = state_] { Beat(state); }, state_->period);
}

void UiHeartbeat::Beat(const std::shared_ptr<State>& state) {
  if (!state->running) return;
  const auto now = std::chrono::steady_clock::now();
  const double cpu = ThreadCpuMs();
  // With a 5 ms period, a beat 32 ms after the last gives a gap of 27, recorded under the default
  // limit of 20.
  const double gap = std::chrono::duration<double, std::milli>(now - state->last - state->period).count();
  state->longestMs = std::max(state->longestMs, gap);
  if (gap > state->reportAboveMs) {
    state->stalls.push_back({std::chrono::duration<double, std::milli>(now - state->started).count(), gap,
                             cpu - state->lastCpuMs});
  }
  state->last = now;
  state->lastCpuMs = cpu;
  ++state->beats;
  threads::PostDelayedTask(threads::kUiThreadId, [state] { Beat(state); }, state->period);
}

double UiHeartbeat::longestStallMs() const { return state_->longestMs; }

long UiHeartbeat::beats() const { return state_->beats; }

std::vector<UiHeartbeat::Stall> UiHeartbeat::stalls() const { return state_->stalls; }

}  // namespace bench
