#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace net {

// A DNS server named by its address: "a.b.c.d", or "a.b.c.d:port" for one that does not listen on
// port 53.
struct DnsServer {
  std::string address;
  int port = 53;
};

// Reads "a.b.c.d" or "a.b.c.d:port"; none for anything else.
std::optional<DnsServer> ParseDnsServer(std::string_view text);

// The first IPv4 address the DNS server `server` gives for `host`, asked directly through c-ares:
// no hosts file, no search domains, no other server. None when the server does not know the
// name, refuses it or does not answer within `timeout` (the whole lookup, retries included), and
// within a tenth of a second once `stop` is asked for.
std::optional<std::string> LookUpIpv4(const DnsServer& server, std::string_view host,
                                      std::chrono::milliseconds timeout, std::stop_token stop = {});

}  // namespace net
