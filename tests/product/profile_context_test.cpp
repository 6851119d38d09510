#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "product/install_context.h"
#include "product/installer_profile.h"

namespace {

TEST(Profile, ShippedValues) {
  const product::InstallerProfile& p = product::CompiledProfile();
  EXPECT_EQ(p.appId, "qmvt");
  EXPECT_EQ(p.mutexName, "Corvandel");
  EXPECT_EQ(p.displayName, "Vantoria");
  EXPECT_EQ(p.productDirName, "Corvandel");
  EXPECT_EQ(p.mainExe, "Brellix.exe");
  EXPECT_EQ(p.mainExe64, "");
  EXPECT_EQ(p.requiredSpaceText, "28.8MB");
  EXPECT_EQ(p.displayVersion, "2024.102.1708.20");
  EXPECT_EQ(p.uninstallKeyRoot, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
  EXPECT_EQ(p.statsSigningKey.size(), 17u);
  for (char c : p.statsSigningKey) EXPECT_TRUE(c > 0x20 && c < 0x7f);
  EXPECT_TRUE(p.packageUrl.starts_with("https://"));
  EXPECT_TRUE(p.packageUrl.ends_with("/dl/qmvt/package.zip"));
  EXPECT_TRUE(p.caBundlePath.empty()) << "the shipped profile trusts the system's store";
  EXPECT_TRUE(p.serviceLink.empty()) << "the product has no customer-service address";
}

TEST(MainProgram, RuleForEveryWidthAndProfile) {
  product::InstallerProfile shipped = product::CompiledProfile();
  product::InstallerProfile with64 = shipped;
  with64.mainExe64 = "Brellix64.exe";
  const struct {
    const product::InstallerProfile* profile;
    int osBits;
    const char* expected;
  } cases[] = {
      {&shipped, 32, "/d/Corvandel/Brellix.exe"},
      {&shipped, 64, "/d/Corvandel/Brellix.exe"},
      {&with64, 32, "/d/Corvandel/Brellix.exe"},
      {&with64, 64, "/d/Corvandel/Brellix64.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(product::MainProgramPath(*c.profile, "/d/Corvandel/", c.osBits), c.expected);
  }
}

TEST(InstallContext, IdentityIsFixedOnceSet) {
  product::InstallContext ctx;
  product::Identity first;
  first.machineId = "a";
  first.appId = "qmvt";
  ctx.SetIdentity(first);
  product::Identity second;
  second.machineId = "b";
  ctx.SetIdentity(second);
  EXPECT_EQ(ctx.machineId(), "a");
  EXPECT_EQ(ctx.appId(), "qmvt");
}

TEST(InstallContext, InstallDirEndsWithASeparatorAndAnUnknownOneStaysEmpty) {
  product::InstallContext ctx;
  ctx.SetInstallDir("/home/u/.local/share/Corvandel");
  EXPECT_EQ(ctx.installDir(), "/home/u/.local/share/Corvandel/");
  ctx.SetInstallDir("/opt/x/");
  EXPECT_EQ(ctx.installDir(), "/opt/x/");
  // No folder known must never turn into the root folder.
  ctx.SetInstallDir("");
  EXPECT_EQ(ctx.installDir(), "");
}

TEST(InstallContext, FinishedFlagIsSharedAndOutlivesTheWindow) {
  auto ctx = std::make_shared<product::InstallContext>();
  product::Identity id;
  id.machineId = "m";
  ctx->SetIdentity(id);
  EXPECT_FALSE(ctx->IsInstallFinished());
  std::weak_ptr<product::InstallContext> watch = ctx;
  std::shared_ptr<product::InstallContext> jobHold = ctx;
  ctx.reset();  // the window lets go first
  std::thread job([jobHold] { jobHold->MarkInstallFinished(); });
  job.join();
  ASSERT_FALSE(watch.expired());
  EXPECT_TRUE(jobHold->IsInstallFinished());
  EXPECT_EQ(jobHold->machineId(), "m");
  jobHold.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
