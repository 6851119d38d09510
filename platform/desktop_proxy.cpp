/*
 * Asks GLib's resolver for a URL's proxies with a blocking call and copies the answer into
 * standard strings. A Deadline object runs a second thread beside the call and cancels it through
 * the shared GCancellable when time runs out. The deleters below hand each GLib result back to its
 * matching free function.
 */
#include "platform/desktop_proxy.h"

#include <gio/gio.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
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

// Cancels `cancellable` unless the object is destroyed within the time given.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::chrono::milliseconds timeout)
      : watcher_([this, cancellable, timeout] {
          std::unique_lock lock(mutex_);
          // False means the time passed with finished_ still unset; the predicate also absorbs
          // spurious wake-ups.
          if (!changed_.wait_for(lock, timeout, [this] { return finished_; })) g_cancellable_cancel(cancellable);
        }) {}
  // The flag is set under the mutex so that the watcher cannot miss it between its check and its
  // wait. The join ensures that nothing touches the cancellable after this returns.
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

std::optional<std::vector<std::string>> DesktopProxiesFor(std::string_view url, std::chrono::milliseconds timeout) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();  // owned by GLib
  if (resolver == nullptr) return std::nullopt;
  const std::unique_ptr<GCancellable, ObjectUnref> cancellable(g_cancellable_new());
  const std::string uri(url);
  GError* rawError = nullptr;
  std::unique_ptr<gchar*, StrvFree> proxies;
  try {
    // The try block ends the deadline before the results are examined, while the cancellable,
    // declared outside, is still alive.
    Deadline deadline(cancellable.get(), timeout);
    proxies.reset(g_proxy_resolver_lookup(resolver, uri.c_str(), cancellable.get(), &rawError));
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to watch the time: no unbounded wait either
  }
  const std::unique_ptr<GError, ErrorFree> error(rawError);
  if (error || !proxies) return std::nullopt;
  std::vector<std::string> list;
  // The list ends with a null pointer; the strings are copied because the array is freed on
  // return.
  for (gchar** entry = proxies.get(); *entry != nullptr; ++entry) list.emplace_back(*entry);
  return list;
}

}  // namespace platform
