#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/text_tables.h"
#include "ui/progress_text.h"

namespace {

using ui::Language;

TEST(ProgressText, StageAndDownloadValues) {
  const ui::UiTexts zh = ui_test::Texts(Language::kChinese);
  EXPECT_EQ(ui::StageProgress(zh, 50).text, "正在安装，请不要关闭：50%");
  EXPECT_EQ(ui::StageProgress(zh, 97).value, 97);
  EXPECT_EQ(ui::StageProgress(zh, 100).text, "正在安装，请不要关闭：");
  EXPECT_EQ(ui::StageProgress(zh, 100).value, 100);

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
    const auto view = ui::DownloadProgress(zh, c.total, c.done);
    ASSERT_TRUE(view.has_value());
    EXPECT_DOUBLE_EQ(view->value, c.value) << c.done;
    EXPECT_EQ(view->text, c.text) << c.done;
  }
  EXPECT_FALSE(ui::DownloadProgress(zh, 0, 10).has_value());
  EXPECT_FALSE(ui::DownloadProgress(zh, 1000, 0).has_value());
}

TEST(ProgressText, EnglishCarriesTheSameFigures) {
  const ui::UiTexts en = ui_test::Texts(Language::kEnglish);
  EXPECT_EQ(ui::StageProgress(en, 37).text, "Installing 37%. Please don't close this window.");
  EXPECT_EQ(ui::StageProgress(en, 100).text, "Installing. Please don't close this window.");
  const auto view = ui::DownloadProgress(en, 1000, 990);
  ASSERT_TRUE(view.has_value());
  EXPECT_DOUBLE_EQ(view->value, 49.5);
  EXPECT_EQ(view->text, "Installing 50%. Please don't close this window.");
}

TEST(ProgressText, EveryFailureCauseSaysWhatToDoInBothLanguages) {
  using install::JobFailureCause;
  const struct {
    JobFailureCause cause;
    const char* chinese;
    const char* english;
  } cases[] = {
      {JobFailureCause::kPackageNotDelivered, "安装失败：安装包下载失败，请检查网络后重试",
       "Installation failed: the package could not be downloaded. Check your network and try again."},
      {JobFailureCause::kPackageNotTrusted, "安装失败：安装包校验未通过，请重试",
       "Installation failed: the package could not be verified. Please try again."},
      {JobFailureCause::kPackageUnreadable, "安装失败：安装包已损坏，请重试",
       "Installation failed: the package is damaged. Please try again."},
      {JobFailureCause::kEntryNotInstalled, "安装失败：文件未能写入，请检查磁盘后重试",
       "Installation failed: files could not be written. Check the disk and try again."},
      {JobFailureCause::kInstallFolderUnusable, "安装失败：安装文件夹无法写入，请返回选择其他位置",
       "Installation failed: the install folder cannot be written to. Go back and choose another location."},
      {JobFailureCause::kNotEnoughSpace, "安装失败：磁盘空间不足，请清理磁盘或返回选择其他位置",
       "Installation failed: not enough disk space. Free up space or go back and choose another location."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::FailureText(ui_test::Texts(Language::kChinese), c.cause), c.chinese);
    EXPECT_EQ(ui::FailureText(ui_test::Texts(Language::kEnglish), c.cause), c.english);
  }
}

}  // namespace
