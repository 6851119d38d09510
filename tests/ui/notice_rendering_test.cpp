// The error notice's pixels as the installer's own code arranges it (MessageWnd over the real
// skin, headless), against reference images kept beside the tests. Re-draw them with the target
// ui_update_references and look at them before committing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/toolkit/reference_image.h"
#include "tests/ui/window_fixture.h"

namespace ui_test {
namespace {

struct NoticeCase {
  const char* reference;
  const char* serviceLink;  // the profile's customer-service address; empty: none
  ui::Language language = ui::Language::kChinese;
};

class ErrorNoticeRendering : public WindowFixture, public ::testing::WithParamInterface<NoticeCase> {
 protected:
  ErrorNoticeRendering() {
    profile_.serviceLink = GetParam().serviceLink;
    language_ = GetParam().language;
  }
};

TEST_P(ErrorNoticeRendering, MatchesTheReferenceImage) {
  // The longest notice there is: a cause with its status, what to do, the log.
  rec_.logLocation = home_.home() / ".cache/VantoriaSetup/setup.log";
  Start();
  rec_.jobs.back().notifier->OnInstallFailed(install::JobFailure(
      install::JobFailureCause::kPackageNotDelivered, "HTTP status 503", product::FailureCause::kServerError, 503));
  rec_.RunDue();
  ui::MessageWnd* notice = OpenPopup();
  ASSERT_NE(notice, nullptr);
  const toolkit::SurfacePtr image = toolkit::HeadlessDriver(*notice).Render();
  toolkit_test::ExpectMatchesReference(image.get(), std::filesystem::path(UI_REFERENCE_DIR) / GetParam().reference);
  notice->Close(0);
}

const NoticeCase kNotices[] = {
    // "重试" and "联系客服" side by side, centred as a pair.
    {"popup-error.png", "https://service.example/help"},
    // "重试" alone, centred.
    {"popup-error-retry-only.png", ""},
    // The same in English: the notice's text wraps in its box, "Contact support" fits its button.
    {"en/popup-error.png", "https://service.example/help", ui::Language::kEnglish},
    {"en/popup-error-retry-only.png", "", ui::Language::kEnglish},
};

INSTANTIATE_TEST_SUITE_P(Notices, ErrorNoticeRendering, ::testing::ValuesIn(kNotices), [](const auto& paramInfo) {
  std::string name = paramInfo.param.reference;
  name = name.substr(0, name.find('.'));
  for (char& c : name) {
    if (c == '-' || c == '/') c = '_';
  }
  return name;
});

}  // namespace
}  // namespace ui_test
