#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/progress_text.h"

namespace {

TEST(ProgressText, StageAndDownloadValues) {
  EXPECT_EQ(ui::StageProgress(50).text, "正在安装，请不要关闭：50%");
  EXPECT_EQ(ui::StageProgress(97).value, 97);
  EXPECT_EQ(ui::StageProgress(100).text, "正在安装，请不要关闭：");
  EXPECT_EQ(ui::StageProgress(100).value, 100);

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
  EXPECT_FALSE(ui::DownloadProgress(0, 10).has_value());
  EXPECT_FALSE(ui::DownloadProgress(1000, 0).has_value());
}

}  // namespace
