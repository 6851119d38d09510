// The installer window in each language: every text the user meets, the window's name, the
// folder chooser's title, the popups, the licence, and what the screen reader is told; and what
// leaves the program, which is the same in every language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/window_fixture.h"

namespace ui_test {
namespace {

struct Expected {
  ui::Language language;
  const char* title;
  const char* install;
  const char* agreement;
  const char* licenceLink;
  const char* custom;
  const char* close;  // the close cross's tooltip: also its name for screen readers
  const char* spaceLine;
  const char* chooserTitle;
  const char* progress;
  const char* failure;
  const char* exitQuestion;
  const char* notice;
  const char* contact;
};

const Expected kLanguages[] = {
    {ui::Language::kChinese, "Vantoria -安装程序", "立即安装", "我已阅读并同意", "《用户使用许可协议》", "自定义",
     "关闭", "所需空间：28.8MB 可用空间：12.50 GB", "选择要安装的文件夹", "正在安装，请不要关闭：37%",
     "安装失败：磁盘空间不足，错误代码 W-FULL", "您确定要退出安装吗？",
     "磁盘空间不足。请清理磁盘或返回选择其他位置。\n错误代码：W-FULL\n联系客服时请提供日志：/var/tmp/setup.log",
     "联系客服"},
    {ui::Language::kEnglish, "Vantoria Setup", "Install now", "I have read and agree to the\u00a0",
     "Licence Agreement", "Custom", "Close", "Space required: 28.8MB  Available: 12.50 GB",
     "Choose the folder to install into", "Installing 37%. Please don't close this window.",
     "Installation failed: there is not enough disk space (code W-FULL).", "Are you sure you want to quit Setup?",
     "Installation failed: there is not enough disk space. Free up space or go back and choose another location.\n"
     "Error code: W-FULL\nPlease give this log to support: /var/tmp/setup.log",
     "Contact support"},
};

class WindowLanguageTest : public WindowFixture, public ::testing::WithParamInterface<Expected> {
 protected:
  WindowLanguageTest() {
    language_ = GetParam().language;
    profile_.serviceLink = "https://service.example/help";
  }
};

TEST_P(WindowLanguageTest, EveryTextIsInTheDesktopsLanguage) {
  const Expected& e = GetParam();
  EXPECT_EQ(driver_->host()->title(), e.title);
  EXPECT_EQ(Text("installPage"), e.install);
  EXPECT_EQ(Text("opt_user"), e.agreement);
  EXPECT_EQ(Text("btn_user"), e.licenceLink);
  EXPECT_EQ(Text("opt_custom"), e.custom);
  EXPECT_EQ(Text("savepath_msg"), e.spaceLine);
  // Screen readers name a control by its text, a control without one by its tooltip.
  EXPECT_EQ(window_->FindControl("closebtn")->ShownToolTip(), e.close);

  ASSERT_TRUE(driver_->Click("opt_custom"));
  rec_.chooserAnswers.push_back(std::nullopt);
  ASSERT_TRUE(driver_->Click("btn_selpath"));
  EXPECT_EQ(rec_.chooserTitles, std::vector<std::string>{e.chooserTitle});

  const install::WindowNotifier& notifier = Start();
  notifier.SetProgress(37);
  rec_.RunDue();
  EXPECT_EQ(Text("progress_msg"), e.progress);

  window_->ShowExitConfirmation();
  ui::MessageWnd* confirmation = OpenPopup();
  ASSERT_NE(confirmation, nullptr);
  EXPECT_EQ(confirmation->FindControl("title")->text(), e.exitQuestion);
  confirmation->Close(0);
  kit_->CollectClosedWindows();

  rec_.logLocation = "/var/tmp/setup.log";
  notifier.OnInstallFailed({install::JobFailureCause::kNotEnoughSpace, "ENOSPC"});
  rec_.RunDue();
  EXPECT_EQ(Text("progress_msg"), e.failure);
  ui::MessageWnd* notice = OpenPopup();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->FindControl("title")->text(), e.notice);
  EXPECT_EQ(notice->FindControl("btn_ok")->text(), e.contact);
  notice->Close(0);
}

TEST_P(WindowLanguageTest, WhatLeavesTheProgramIsTheSameInEveryLanguage) {
  Start();
  ASSERT_EQ(rec_.reports.size(), 1u);
  EXPECT_EQ(rec_.reports[0].node, "install");
  EXPECT_EQ(rec_.reports[0].fathernode, "inst");
  ASSERT_EQ(rec_.jobs.size(), 1u);
  // The job gets the same folder, service address and identity whatever the window shows.
  const product::InstallContext& context = *rec_.jobs[0].context;
  EXPECT_EQ(context.installDir(), home_.home().string() + "/.local/share/Corvandel/");
  EXPECT_EQ(context.serviceLink(), "https://service.example/help");
  EXPECT_EQ(context.machineId(), "0123456789abcdef0123456789abcdef");
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguageTest, ::testing::ValuesIn(kLanguages), [](const auto& paramInfo) {
  return std::string(paramInfo.param.language == ui::Language::kChinese ? "Chinese" : "English");
});

// The licence agreement: the profile's own for the window's language, else the Chinese one.
struct LicenceCase {
  const char* name;
  ui::Language language;
  bool profileHasEnglish;
  const char* shown;
  int chineseLoads;
};

class LicenceLanguageTest : public WindowFixture, public ::testing::WithParamInterface<LicenceCase> {
 protected:
  LicenceLanguageTest() {
    language_ = GetParam().language;
    if (GetParam().profileHasEnglish) profile_.licences.emplace("en_US", "Licence Agreement\r\nClause one");
  }
};

TEST_P(LicenceLanguageTest, ShowsTheAgreementOfTheLanguageWhereTheProfileHasOne) {
  ASSERT_TRUE(driver_->Click("btn_user"));
  EXPECT_EQ(window_->licence_text(), GetParam().shown);
  EXPECT_EQ(rec_.licenceLoads, GetParam().chineseLoads);
}

const LicenceCase kLicences[] = {
    {"EnglishFromTheProfile", ui::Language::kEnglish, true, "Licence Agreement\r\nClause one", 0},
    {"EnglishWithoutOneShowsTheChinese", ui::Language::kEnglish, false, "许可协议\r\n第一条", 1},
    {"ChineseKeepsTheChinese", ui::Language::kChinese, true, "许可协议\r\n第一条", 1},
};

INSTANTIATE_TEST_SUITE_P(Licences, LicenceLanguageTest, ::testing::ValuesIn(kLicences),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace ui_test
