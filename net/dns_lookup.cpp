#include "net/dns_lookup.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

struct ChannelDeleter {
  void operator()(ares_channel channel) const { ares_destroy(channel); }
};
using Channel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelDeleter>;

// ares_library_init is not safe to run on two threads at once; a function-local static runs it
// exactly once, and it is never undone (the process may be looking up names until it exits).
bool LibraryReady() {
  static const bool ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
  return ready;
}

struct Answer {
  bool done = false;
  std::optional<std::string> address;

  static void Receive(void* self, int status, int, hostent* host) {
    auto* answer = static_cast<Answer*>(self);
    answer->done = true;
    if (status != ARES_SUCCESS || host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list == nullptr ||
        host->h_addr_list[0] == nullptr) {
      return;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, host->h_addr_list[0], text, sizeof(text)) != nullptr) answer->address = text;
  }
};

Channel OpenChannel(const DnsServer& server, std::chrono::milliseconds timeout) {
  ares_options options{};
  // Only the named server answers: not the hosts file, not the search list, not HOSTALIASES.
  options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
  char lookups[] = "b";
  options.lookups = lookups;
  // Two tries, the second with twice the first's wait, fill the time given.
  options.tries = 2;
  options.timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count() / 3, 1));
  ares_channel raw = nullptr;
  if (ares_init_options(&raw, &options, ARES_OPT_FLAGS | ARES_OPT_LOOKUPS | ARES_OPT_TRIES | ARES_OPT_TIMEOUTMS) !=
      ARES_SUCCESS) {
    return nullptr;
  }
  Channel channel(raw);
  const std::string list = server.address + ":" + std::to_string(server.port);
  if (ares_set_servers_ports_csv(channel.get(), list.c_str()) != ARES_SUCCESS) return nullptr;
  return channel;
}

// Runs the channel's queries until they end, `deadline` passes or a stop is asked for.
void Run(ares_channel channel, const Answer& answer, Clock::time_point deadline, const std::stop_token& stop) {
  // How long one wait may last, so that a stop is seen soon.
  constexpr int kLongestWaitMs = 100;
  while (!answer.done && !stop.stop_requested()) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;

    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int mask = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(mask, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(mask, i)) events |= POLLOUT;
      if (events == 0) continue;
      fds[count++] = pollfd{sockets[i], events, 0};
    }
    if (count == 0) return;  // nothing in flight, yet no answer: c-ares has given up

    timeval most{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
    timeval wait{};
    const timeval* next = ares_timeout(channel, &most, &wait);
    const int waitMs =
        std::min(kLongestWaitMs, static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000));
    const int ready = ::poll(fds, count, waitMs);
    if (ready < 0 && errno != EINTR) return;
    bool any = false;
    for (nfds_t i = 0; i < count && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      any = true;
      const bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      const bool writable = (fds[i].revents & POLLOUT) != 0;
      ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD, writable ? fds[i].fd : ARES_SOCKET_BAD);
    }
    // Lets c-ares notice its own time-outs and try again or give up.
    if (!any) ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }
}

}  // namespace

std::optional<DnsServer> ParseDnsServer(std::string_view text) {
  DnsServer server;
  std::string_view address = text;
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    address = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), server.port);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || server.port < 1 ||
        server.port > 65535) {
      return std::nullopt;
    }
  }
  in_addr parsed{};
  server.address = std::string(address);
  if (::inet_pton(AF_INET, server.address.c_str(), &parsed) != 1) return std::nullopt;
  return server;
}

std::optional<std::string> LookUpIpv4(const DnsServer& server, std::string_view host,
                                      std::chrono::milliseconds timeout, std::stop_token stop) {
  if (host.empty() || !LibraryReady()) return std::nullopt;
  const Clock::time_point deadline = Clock::now() + timeout;
  Answer answer;
  {
    Channel channel = OpenChannel(server, timeout);
    if (!channel) return std::nullopt;
    const std::string name(host);
    ares_gethostbyname(channel.get(), name.c_str(), AF_INET, &Answer::Receive, &answer);
    Run(channel.get(), answer, deadline, stop);
    // Destroying the channel ends a query still in flight; its callback runs now, while `answer`
    // is still alive.
  }
  return answer.address;
}

}  // namespace net
