#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

namespace product {

// The identity values of one run (narrow text: ASCII, or code page 936 for values taken from the
// installer's file name). Computed once while the installer window initialises, then fixed.
struct Identity {
  int osBits = 32;
  std::string setupName;
  std::string setupVersion;
  std::string appId;
  std::string channelPos;
  std::string appVersion;
  std::string osName;
  std::string bdvid;
  std::string machineId;
};

// Per-run state shared by the installer window, the install job and the start-up report thread
// (held through std::shared_ptr; it lives until the last holder lets go).
//
// The identity is set once on the UI thread before any other thread can see the context, and is
// read-only afterwards. installDir changes only on the UI thread before the install job is
// posted. installFinished is written once by the job and read by the window.
class InstallContext {
 public:
  InstallContext() = default;
  InstallContext(const InstallContext&) = delete;
  InstallContext& operator=(const InstallContext&) = delete;

  // Only the first call has an effect: the identity never changes once set.
  void SetIdentity(Identity identity);
  const Identity& identity() const { return identity_; }

  int osBits() const { return identity_.osBits; }
  const std::string& machineId() const { return identity_.machineId; }
  const std::string& setupName() const { return identity_.setupName; }
  const std::string& setupVersion() const { return identity_.setupVersion; }
  const std::string& appId() const { return identity_.appId; }
  const std::string& channelPos() const { return identity_.channelPos; }
  const std::string& appVersion() const { return identity_.appVersion; }
  const std::string& osName() const { return identity_.osName; }
  const std::string& bdvid() const { return identity_.bdvid; }
  const std::string& serviceLink() const { return serviceLink_; }
  // The profile's service address; set with the identity, before other threads see the context.
  void SetServiceLink(std::string link) { serviceLink_ = std::move(link); }

  // UTF-8, ending in "/"; empty while no install folder is known (no default could be found
  // and the user has not chosen one).
  const std::string& installDir() const { return installDir_; }
  void SetInstallDir(std::string dir);

  bool IsInstallFinished() const { return installFinished_.load(std::memory_order_acquire); }
  void MarkInstallFinished() { installFinished_.store(true, std::memory_order_release); }

  // Asked for once the user has confirmed leaving (from any thread): a job under way ends its
  // waits and its transfer and stops before its next step. Never taken back.
  void RequestStop() { stop_.request_stop(); }
  std::stop_token stopToken() const { return stop_.get_token(); }

 private:
  Identity identity_;
  bool identitySet_ = false;
  std::string installDir_;
  std::atomic<bool> installFinished_{false};
  std::stop_source stop_;
  std::string serviceLink_;  // the error notice's contact address; empty: none
};

using InstallContextPtr = std::shared_ptr<InstallContext>;

}  // namespace product
