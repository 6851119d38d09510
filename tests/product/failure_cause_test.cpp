#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "product/failure_cause.h"

namespace {

using product::FailureCause;

constexpr FailureCause kEveryCause[] = {
    FailureCause::kNetworkUnreachable, FailureCause::kServerError,          FailureCause::kCertificateNotTrusted,
    FailureCause::kNetworkLibraryMissing, FailureCause::kCryptoLibraryMissing, FailureCause::kSignatureMismatch,
    FailureCause::kDiskFull,           FailureCause::kFolderNotWritable,    FailureCause::kWriteFailed,
    FailureCause::kPackageDamaged,     FailureCause::kCancelled,
};

// Support staff look a code up in the README's table: every code is distinct, short, and listed.
TEST(FailureCause, EveryCodeIsDistinctAndListedInTheReadme) {
  std::ifstream file(README_PATH);
  std::stringstream readme;
  readme << file.rdbuf();
  ASSERT_FALSE(readme.str().empty()) << README_PATH;
  const std::regex shape("[A-Z]-[A-Z0-9]{2,6}");
  std::set<std::string> seen;
  for (const FailureCause cause : kEveryCause) {
    const std::string code = product::FailureCode(cause);
    EXPECT_TRUE(std::regex_match(code, shape)) << code;
    EXPECT_TRUE(seen.insert(code).second) << code << " names two causes";
    EXPECT_NE(readme.str().find("`" + code + "`"), std::string::npos) << code << " is not in the README";
  }
  EXPECT_NE(readme.str().find("`D-<status>`"), std::string::npos);
}

TEST(FailureCause, ServerErrorsCarryTheirStatus) {
  EXPECT_EQ(product::FailureCode(FailureCause::kServerError, 404), "D-404");
  EXPECT_EQ(product::FailureCode(FailureCause::kServerError, 503), "D-503");
  EXPECT_EQ(product::FailureCode(FailureCause::kServerError, 0), "D-HTTP");
  // The status belongs to server errors only.
  EXPECT_EQ(product::FailureCode(FailureCause::kDiskFull, 404), "W-FULL");
}

TEST(FailureCause, OnlyAServersPassingTroubleIsRetriedAmongItsAnswers) {
  const struct {
    long status;
    bool retried;
  } cases[] = {{0, false}, {400, false}, {404, false}, {499, false}, {500, true}, {503, true}, {599, true}, {600, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(product::IsRetried(FailureCause::kServerError, c.status), c.retried) << c.status;
  }
  for (const FailureCause cause : {FailureCause::kNetworkLibraryMissing, FailureCause::kFolderNotWritable,
                                   FailureCause::kDiskFull, FailureCause::kSignatureMismatch, FailureCause::kCancelled}) {
    EXPECT_FALSE(product::IsRetried(cause)) << product::FailureCode(cause);
  }
  EXPECT_TRUE(product::IsRetried(FailureCause::kNetworkUnreachable));
}

TEST(FailureCause, WriteErrorsByErrno) {
  EXPECT_EQ(product::CauseOfWriteError(ENOSPC), FailureCause::kDiskFull);
  EXPECT_EQ(product::CauseOfWriteError(EDQUOT), FailureCause::kDiskFull);
  EXPECT_EQ(product::CauseOfWriteError(EACCES), FailureCause::kFolderNotWritable);
  EXPECT_EQ(product::CauseOfWriteError(EROFS), FailureCause::kFolderNotWritable);
  EXPECT_EQ(product::CauseOfWriteError(EIO), FailureCause::kWriteFailed);
  EXPECT_EQ(product::ClassOf(product::CauseOfWriteError(ENOSPC)), product::FailureClass::kNoSpace);
}

}  // namespace
