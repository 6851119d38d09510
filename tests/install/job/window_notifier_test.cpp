// The install job's route to the window: coalesced download values with the last always shown,
// every other notification in order behind them, nothing for a window that is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "install/job/job_notifications.h"
#include "threads/weak_ptr.h"

namespace {

using namespace std::chrono_literals;

// A fake UI thread: posted tasks wait with their due time on a manual clock, run by the test.
struct FakeUi {
  std::chrono::steady_clock::time_point now{};
  struct Posted {
    std::chrono::steady_clock::time_point due;
    threads::Task task;
  };
  std::deque<Posted> queue;
  int posts = 0;

  install::WindowNotifier::PostFunction Post() {
    return [this](threads::Task task, std::chrono::milliseconds delay) {
      ++posts;
      queue.push_back({now + delay, std::move(task)});
    };
  }
  // Runs what is due, in due order (ties in post order).
  void RunDue() {
    for (;;) {
      auto next = queue.end();
      for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->due <= now && (next == queue.end() || it->due < next->due)) next = it;
      }
      if (next == queue.end()) return;
      threads::Task task = std::move(next->task);
      queue.erase(next);
      task();
    }
  }
  void Advance(std::chrono::milliseconds by) {
    now += by;
    RunDue();
  }
};

class ShownWindow : public install::JobNotifications {
 public:
  void SetProgress(int percent) override { shown.push_back("s" + std::to_string(percent)); }
  void OnDownloadProgress(std::int64_t total, std::int64_t received) override {
    shown.push_back("d" + std::to_string(received) + "/" + std::to_string(total));
  }
  void ShowFinishPage() override { shown.push_back("finish"); }
  void OnInstallFailed(const install::JobFailure& failure) override { shown.push_back("failed " + failure.detail); }

  threads::WeakPtr<ShownWindow> GetWeakPtr() { return weakFactory_.GetWeakPtr(); }

  std::vector<std::string> shown;

 private:
  threads::WeakPtrFactory<ShownWindow> weakFactory_{this};
};

class WindowNotifierTest : public ::testing::Test {
 protected:
  install::WindowNotifier Notifier() {
    return install::WindowNotifier(window_->GetWeakPtr(), fake_.Post(), install::WindowNotifier::kDownloadInterval,
                                   [this] { return fake_.now; });
  }

  FakeUi fake_;
  std::unique_ptr<ShownWindow> window_ = std::make_unique<ShownWindow>();
};

TEST_F(WindowNotifierTest, DownloadValuesReachTheWindowAtMost30TimesASecondAndTheLastAlways) {
  const install::WindowNotifier notifier = Notifier();
  // One second of a fast download: a notification every millisecond.
  for (int ms = 1; ms <= 1000; ++ms) {
    fake_.now += 1ms;
    notifier.OnDownloadProgress(1000, ms);
    fake_.RunDue();
  }
  fake_.Advance(100ms);
  const std::vector<std::string>& shown = window_->shown;
  // One delivery per 34 ms at most over the 1.1 s of fake time: never more than 30 in a second.
  EXPECT_LE(shown.size(), 1100u / 34u + 1u);
  EXPECT_GE(shown.size(), 25u);
  EXPECT_EQ(shown.front(), "d1/1000");
  EXPECT_EQ(shown.back(), "d1000/1000");
  EXPECT_EQ(fake_.posts, static_cast<int>(shown.size())) << "one task per delivery, not per notification";
}

TEST_F(WindowNotifierTest, EveryOtherNotificationComesInOrderBehindAPendingDownloadValue) {
  const struct {
    const char* name;
    std::function<void(const install::WindowNotifier&)> call;
    const char* shown;
  } cases[] = {
      {"stage", [](const install::WindowNotifier& n) { n.SetProgress(50); }, "s50"},
      {"finish", [](const install::WindowNotifier& n) { n.ShowFinishPage(); }, "finish"},
      {"failure",
       [](const install::WindowNotifier& n) { n.OnInstallFailed({install::JobFailureCause::kPackageUnreadable, "x"}); },
       "failed x"},
  };
  for (const auto& c : cases) {
    window_->shown.clear();
    const install::WindowNotifier notifier = Notifier();
    notifier.OnDownloadProgress(100, 10);
    fake_.RunDue();
    fake_.now += 5ms;
    notifier.OnDownloadProgress(100, 100);  // held back to the end of the interval
    c.call(notifier);                       // must not overtake it
    fake_.RunDue();
    EXPECT_EQ(window_->shown, (std::vector<std::string>{"d10/100", "d100/100", c.shown})) << c.name;
    fake_.Advance(100ms);  // the held-back delivery finds nothing left to deliver
    EXPECT_EQ(window_->shown.size(), 3u) << c.name;
  }
}

TEST_F(WindowNotifierTest, NothingReachesAWindowThatIsGone) {
  const install::WindowNotifier notifier = Notifier();
  notifier.OnDownloadProgress(100, 10);
  fake_.RunDue();
  notifier.OnDownloadProgress(100, 50);  // held back
  notifier.SetProgress(50);
  window_.reset();  // on the thread the window lives on, with its notifications queued
  fake_.Advance(1s);
  notifier.ShowFinishPage();  // the job goes on without its window
  fake_.Advance(1s);
  EXPECT_TRUE(fake_.queue.empty());  // every task ran, and found the window gone (ASan would see a touch)
}

}  // namespace
