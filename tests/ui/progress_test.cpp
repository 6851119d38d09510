/*
 * Covers the progress line of the installer: first the conversion of stage and download figures to
 * a bar value and text, then the channel that throttles them on their way to the window. The
 * channel runs on one thread against a fake queue and a manual clock, so a test moves the clock
 * and then drains the queue to see deliveries.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ui/progress_channel.h"
#include "ui/progress_text.h"

namespace {

using namespace std::chrono_literals;

TEST(ProgressText, StageAndDownloadValues) {
  EXPECT_EQ(ui::StageProgress(50).text, "正在安装，请不要关闭：50%");
  EXPECT_EQ(ui::StageProgress(97).value, 97);
  EXPECT_EQ(ui::StageProgress(100).text, "正在安装，请不要关闭：");
  EXPECT_EQ(ui::StageProgress(100).value, 100);

  // A download fills the first half of the bar, done / total * 50, with a floor of 2: 10 of 1000
  // would be 0.5 and shows 2. Nothing caps the value, so 300 of 100 gives 150, and from 100 up the
  // text drops its number.
  const struct {
    std::int64_t total, done;
    double value;
    const char* text;
  } cases[] = {
      {1000, 10, 2.0, "正在安装，请不要关闭：2%"},
      {1000, 500, 25.0, "正在安装，请不要关闭：25%"},
      {1000, 1000, 50.0, "正在安装，请不要关闭：50%"},
      {1000, 11, 2.0, "正在安装，请不要关闭：2%"},
      {1000, 990, 49.5, "正在安装，请不要关闭：50%"},  // printf rounds half to even: 49.5 -> "50"
      {1000, 970, 48.5, "正在安装，请不要关闭：48%"},  // 48.5 -> "48"
      {100, 300, 150.0, "正在安装，请不要关闭："},
  };
  for (const auto& c : cases) {
    const auto view = ui::DownloadProgress(c.total, c.done);
    ASSERT_TRUE(view.has_value());
    EXPECT_DOUBLE_EQ(view->value, c.value) << c.done;
    EXPECT_EQ(view->text, c.text) << c.done;
  }
  // Without a total or any received bytes there is no view at all, rather than one at 0%.
  EXPECT_FALSE(ui::DownloadProgress(0, 10).has_value());
  EXPECT_FALSE(ui::DownloadProgress(1000, 0).has_value());
}

// A fake UI thread: posted tasks wait in a queue with their due time on a manual clock.
struct FakeUi {
  std::chrono::steady_clock::time_point now{};
  struct Posted {
    std::chrono::steady_clock::time_point due;
    std::function<void()> task;
  };
  std::deque<Posted> queue;
  std::vector<std::string> shown;

  // Runs due tasks in posting order, including those that become due by being posted meanwhile. A
  // task may post again and invalidate the iterator, so it is moved out and erased before it runs,
  // and the scan restarts.
  void RunDue() {
    for (bool ran = true; ran;) {
      ran = false;
      for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->due <= now) {
          auto task = std::move(it->task);
          queue.erase(it);
          task();
          ran = true;
          break;
        }
      }
    }
  }
};

// The callbacks hold the fake by reference, so it must outlive the channel; the tests declare it
// first.
std::shared_ptr<ui::ProgressChannel> MakeChannel(FakeUi& fake) {
  return std::make_shared<ui::ProgressChannel>(
      [&fake](std::function<void()> task, std::chrono::milliseconds delay) {
        fake.queue.push_back({fake.now + delay, std::move(task)});
      },
      ui::ProgressChannel::Sinks{
          [&fake](std::int64_t total, std::int64_t done) {
            fake.shown.push_back("d" + std::to_string(done) + "/" + std::to_string(total));
          },
          [&fake](int percent) { fake.shown.push_back("s" + std::to_string(percent)); }},
      33ms, [&fake] { return fake.now; });
}

TEST(ProgressChannel, CoalescesDownloadsToOneDeliveryPerIntervalAndKeepsTheLast) {
  FakeUi fake;
  auto channel = MakeChannel(fake);
  // One second of a fast download: a notification every millisecond.
  for (int ms = 1; ms <= 1000; ++ms) {
    fake.now += 1ms;
    channel->Download(1000, ms);
    fake.RunDue();
  }
  // Lets the last pending delivery fall due; without it d1000 could remain in the queue.
  fake.now += 100ms;
  fake.RunDue();
  // One delivery per 33 ms at most over the 1.1 s of fake time.
  EXPECT_LE(fake.shown.size(), 1100u / 33u);
  // The lower bound catches a channel that keeps postponing its delivery while notifications
  // arrive.
  EXPECT_GE(fake.shown.size(), 25u);
  EXPECT_EQ(fake.shown.front(), "d1/1000");
  EXPECT_EQ(fake.shown.back(), "d1000/1000");
}

TEST(ProgressChannel, StageValuesKeepTheirOrderBehindPendingDownloads) {
  FakeUi fake;
  auto channel = MakeChannel(fake);
  channel->Download(100, 10);
  // Delivers 10 now; left pending, it would be replaced by the 100 that follows.
  fake.RunDue();
  fake.now += 5ms;
  channel->Download(100, 100);  // pending: delivery delayed to the end of the interval
  channel->Stage(50);           // must show the last download value first, then 50
  fake.now += 100ms;
  fake.RunDue();
  EXPECT_EQ(fake.shown, (std::vector<std::string>{"d10/100", "d100/100", "s50"}));
}

}  // namespace
