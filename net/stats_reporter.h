#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "product/install_context.h"
#include "product/installer_profile.h"
#include "net/http_client.h"

namespace net {

// Sends one statistics event as a signed GET to the profile's statistics host, synchronously on
// the calling thread (at most the client's 30-second limit). Failures are silent: the event is
// simply lost, and an event too long for the endpoint is not sent at all. `sent` (may be empty)
// runs once the request has gone out, or once it is clear that it never will (HttpClient::Get).
class StatsReporter {
 public:
  explicit StatsReporter(const product::InstallerProfile& profile);

  void Report(const product::InstallContext& context, std::string_view appid, std::string_view node,
              std::string_view fathernode, std::string_view pos, const std::function<void()>& sent = {}) const;

 private:
  std::string host_;
  std::string signingKey_;
  TransferSettings transfer_;
};

}  // namespace net
