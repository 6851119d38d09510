#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// One statistics event, its values as narrow text exactly as the context and the caller hold them.
struct StatsEvent {
  std::string_view appid;
  std::string_view machineId;
  std::string_view appVersion;
  std::string_view fathernode;
  std::string_view node;
  std::int64_t time = 0;  // seconds since 1970-01-01 00:00 UTC
  std::string_view pos;
  std::string_view bdvid;  // "empty" is sent in place of an empty value
};

// The statistics endpoint keeps request URLs within this many bytes, terminating NUL included.
inline constexpr std::size_t kStatsUrlLimit = 520;

// MD5 over appid + machineId + node + time text + signing key, 32 lower-case hex digits. The
// values are signed as they are, before any escaping.
std::string StatsSignature(const StatsEvent& event, std::string_view signingKey);

// "https://" + host + "/api/count/flow?data=" + the event's JSON object. The values are
// JSON-escaped and the whole object is percent-encoded, so a value can neither end its member nor
// change the query: the endpoint decodes exactly the object with the values as given. None when
// the URL would not fit kStatsUrlLimit: such an event is dropped rather than sent cut short.
std::optional<std::string> BuildStatsUrl(std::string_view host, std::string_view signingKey, const StatsEvent& event);

}  // namespace net
