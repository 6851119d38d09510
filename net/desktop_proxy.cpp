#include "net/desktop_proxy.h"

#include <gio/gio.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace net {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct StrvFree {
  void operator()(gchar** list) const { g_strfreev(list); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The schemes GLib's resolvers answer with, as libcurl names them. GLib's "socks" is any version;
// version 5 is what such proxies speak today.
std::optional<std::string> ForCurl(std::string_view proxy) {
  struct Scheme {
    std::string_view glib;
    std::string_view curl;
  };
  constexpr std::array<Scheme, 6> kSchemes = {{
      {"http://", "http://"},
      {"https://", "https://"},
      {"socks5://", "socks5://"},
      {"socks4a://", "socks4a://"},
      {"socks4://", "socks4://"},
      {"socks://", "socks5://"},
  }};
  for (const Scheme& scheme : kSchemes) {
    if (proxy.starts_with(scheme.glib)) return std::string(scheme.curl) + std::string(proxy.substr(scheme.glib.size()));
  }
  return std::nullopt;
}

// Cancels `cancellable` unless Finish() is called within the time given.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::chrono::milliseconds timeout)
      : watcher_([this, cancellable, timeout] {
          std::unique_lock lock(mutex_);
          if (!changed_.wait_for(lock, timeout, [this] { return finished_; })) g_cancellable_cancel(cancellable);
        }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_one();
    watcher_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  std::thread watcher_;  // last: starts once the members it uses exist
};

}  // namespace

bool ProxyVariableSet() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (IsSet(name)) return true;
  }
  return false;
}

std::optional<std::string> DesktopProxyFor(std::string_view url, std::chrono::milliseconds timeout) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();  // owned by GLib
  if (resolver == nullptr) return std::nullopt;
  const std::unique_ptr<GCancellable, ObjectUnref> cancellable(g_cancellable_new());
  const std::string uri(url);
  GError* rawError = nullptr;
  std::unique_ptr<gchar*, StrvFree> proxies;
  try {
    Deadline deadline(cancellable.get(), timeout);
    proxies.reset(g_proxy_resolver_lookup(resolver, uri.c_str(), cancellable.get(), &rawError));
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to watch the time: no unbounded wait either
  }
  const std::unique_ptr<GError, ErrorFree> error(rawError);
  if (error || !proxies) return std::nullopt;
  // The first usable entry wins; "direct://" first means no proxy for this URL.
  for (gchar** entry = proxies.get(); *entry != nullptr; ++entry) {
    const std::string_view proxy(*entry);
    if (proxy.starts_with("direct://")) return std::nullopt;
    if (std::optional<std::string> usable = ForCurl(proxy)) return usable;
  }
  return std::nullopt;
}

std::optional<std::string> ProxyFor(std::string_view url, std::chrono::milliseconds timeout) {
  if (ProxyVariableSet()) return std::nullopt;
  return DesktopProxyFor(url, timeout);
}

}  // namespace net
