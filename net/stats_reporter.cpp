#include "net/stats_reporter.h"

#include <ctime>

#include "net/stats_url.h"
#include "sys/log/run_log.h"

namespace net {

StatsReporter::StatsReporter(const product::InstallerProfile& profile)
    : host_(profile.statsHost), signingKey_(profile.statsSigningKey), transfer_(TransferSettingsOf(profile)) {}

void StatsReporter::Report(const product::InstallContext& context, std::string_view appid, std::string_view node,
                           std::string_view fathernode, std::string_view pos,
                           const std::function<void()>& sent) const {
  StatsEvent event;
  event.appid = appid;
  event.machineId = context.machineId();
  event.appVersion = context.appVersion();
  event.fathernode = fathernode;
  event.node = node;
  event.time = static_cast<std::int64_t>(std::time(nullptr));
  event.pos = pos;
  event.bdvid = context.bdvid();

  const std::optional<std::string> url = BuildStatsUrl(host_, signingKey_, event);
  if (!url) {
    sys::Log("statistics event \"" + std::string(node) + "\" not sent: too long for the endpoint");
    if (sent) sent();
    return;
  }

  HttpClient client(transfer_);
  client.InitLibCurl();  // without a handle the request below simply fails
  std::string response;
  client.Get(*url, response, sent);
}

}  // namespace net
