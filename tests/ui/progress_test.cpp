#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/text_tables.h"
#include "install/job/job_failure.h"
#include "ui/failure_texts.h"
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

TEST(ProgressText, EveryFailureCauseSaysWhatWentWrongInBothLanguages) {
  using install::JobFailure;
  using install::JobFailureCause;
  using product::FailureCause;
  const struct {
    JobFailure failure;
    const char* chinese;
    const char* english;
  } cases[] = {
      {JobFailure(JobFailureCause::kPackageNotDelivered, "timeout"), "安装失败：无法连接到下载服务器，错误代码 D-NET",
       "Installation failed: the download server cannot be reached (code D-NET)."},
      {JobFailure(JobFailureCause::kPackageNotDelivered, "404", FailureCause::kServerError, 404),
       "安装失败：下载服务器返回错误（状态码 404），错误代码 D-404",
       "Installation failed: the download server answered with an error (status 404) (code D-404)."},
      {JobFailure(JobFailureCause::kPackageNotDelivered, "libcurl", FailureCause::kNetworkLibraryMissing),
       "安装失败：系统缺少网络组件 libcurl，错误代码 L-CURL",
       "Installation failed: the network component libcurl is missing (code L-CURL)."},
      {JobFailure(JobFailureCause::kPackageNotTrusted, "bad"), "安装失败：安装包签名校验未通过，错误代码 S-SIG",
       "Installation failed: the package's signature does not match (code S-SIG)."},
      {JobFailure(JobFailureCause::kNotEnoughSpace, "1 GB"), "安装失败：磁盘空间不足，错误代码 W-FULL",
       "Installation failed: there is not enough disk space (code W-FULL)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::FailureText(ui_test::Texts(Language::kChinese), c.failure), c.chinese);
    EXPECT_EQ(ui::FailureText(ui_test::Texts(Language::kEnglish), c.failure), c.english);
  }
}

// Every cause has its texts in every language: none shows as its bare key.
TEST(ProgressText, EveryCauseHasItsTextsInBothLanguages) {
  for (const Language language : {Language::kChinese, Language::kEnglish}) {
    const ui::UiTexts texts = ui_test::Texts(language);
    for (int cause = 0; cause <= static_cast<int>(product::FailureCause::kCancelled); ++cause) {
      const ui::FailureWords words = ui::WordsFor(static_cast<product::FailureCause>(cause));
      EXPECT_NE(texts.Get(words.what), words.what);
      EXPECT_NE(texts.Get(words.todo), words.todo);
    }
  }
}

}  // namespace
