/*
 * Builds the signed request URL in stages: the raw values are hashed with the key, the escaped
 * values and the hash are set into a JSON text, and that text is percent-encoded into the query.
 * Both the hash and the JSON take their time from TimeText, so the two always carry the same
 * digits.
 */
#include "net/stats_url.h"

#include "net/text_escaping.h"
#include "sys/format.h"
#include "sys/md5.h"

namespace net {
namespace {

std::string TimeText(std::int64_t time) { return sys::FormatText("%lld", static_cast<long long>(time)); }

}  // namespace

std::string StatsSignature(const StatsEvent& event, std::string_view signingKey) {
  std::string signedText;
  // The values are joined without separators, so their order is part of the signature.
  signedText.append(event.appid).append(event.machineId).append(event.node).append(TimeText(event.time));
  signedText.append(signingKey);
  return sys::Md5Hex(signedText);
}

std::optional<std::string> BuildStatsUrl(std::string_view host, std::string_view signingKey, const StatsEvent& event) {
  const std::string bdvid = event.bdvid.empty() ? std::string("empty") : std::string(event.bdvid);
  const std::string object = sys::FormatText(
      R"({"appid":"%s","mac":"%s","appver":"%s","fathernode":"%s","node":"%s","time":"%s","pos":"%s","sign":"%s","bdvid":"%s"})",
      JsonEscape(event.appid).c_str(), JsonEscape(event.machineId).c_str(), JsonEscape(event.appVersion).c_str(),
      JsonEscape(event.fathernode).c_str(), JsonEscape(event.node).c_str(), TimeText(event.time).c_str(),
      JsonEscape(event.pos).c_str(), StatsSignature(event, signingKey).c_str(), JsonEscape(bdvid).c_str());
  if (object.empty()) return std::nullopt;
  std::string url = sys::FormatText("https://%s/api/count/flow?data=%s", std::string(host).c_str(),
                                    PercentEncode(object).c_str());
  // The extra 1 counts the terminating NUL: 519 characters still fit, 520 do not.
  if (url.empty() || url.size() + 1 > kStatsUrlLimit) return std::nullopt;
  return url;
}

}  // namespace net
