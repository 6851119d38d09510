#include "bench/ui_heartbeat.h"

#include <algorithm>

#include "threads/thread_registry.h"

namespace bench {

struct UiHeartbeat::State {
  std::chrono::milliseconds period;
  double reportAboveMs = 0;
  bool running = false;
  std::chrono::steady_clock::time_point started;
  std::vector<std::pair<double, double>> stalls;
  std::chrono::steady_clock::time_point last;
  double longestMs = 0;
  long beats = 0;
};

UiHeartbeat::UiHeartbeat(std::chrono::milliseconds period, double reportAboveMs) : state_(std::make_shared<State>()) {
  state_->period = period;
  state_->reportAboveMs = reportAboveMs;
}

UiHeartbeat::~UiHeartbeat() { state_->running = false; }

void UiHeartbeat::Start() {
  state_->running = true;
  state_->last = std::chrono::steady_clock::now();
  state_->started = state_->last;
  threads::PostDelayedTask(threads::kUiThreadId, [state = state_] { Beat(state); }, state_->period);
}

void UiHeartbeat::Beat(const std::shared_ptr<State>& state) {
  if (!state->running) return;
  const auto now = std::chrono::steady_clock::now();
  const double gap = std::chrono::duration<double, std::milli>(now - state->last - state->period).count();
  state->longestMs = std::max(state->longestMs, gap);
  if (gap > state->reportAboveMs) {
    state->stalls.emplace_back(std::chrono::duration<double, std::milli>(now - state->started).count(), gap);
  }
  state->last = now;
  ++state->beats;
  threads::PostDelayedTask(threads::kUiThreadId, [state] { Beat(state); }, state->period);
}

double UiHeartbeat::longestStallMs() const { return state_->longestMs; }

long UiHeartbeat::beats() const { return state_->beats; }

std::vector<std::pair<double, double>> UiHeartbeat::stalls() const { return state_->stalls; }

}  // namespace bench
