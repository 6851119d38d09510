#include "install/job/registration_note.h"

#include <charconv>
#include <map>
#include <memory>

#include "platform/hex_text.h"

namespace install {
namespace {

void Line(std::string& note, std::string_view name, std::string_view value) {
  note.append(name);
  note += '=';
  note += platform::HexEncode(value);
  note += '\n';
}

}  // namespace

std::string RegistrationNote(const product::InstallContext& context) {
  const product::Identity& identity = context.identity();
  std::string note;
  Line(note, "installDir", context.installDir());
  Line(note, "osBits", std::to_string(identity.osBits));
  Line(note, "setupName", identity.setupName);
  Line(note, "setupVersion", identity.setupVersion);
  Line(note, "appId", identity.appId);
  Line(note, "channelPos", identity.channelPos);
  Line(note, "appVersion", identity.appVersion);
  Line(note, "osName", identity.osName);
  Line(note, "bdvid", identity.bdvid);
  Line(note, "machineId", identity.machineId);
  return note;
}

std::optional<product::InstallContextPtr> ContextFromRegistrationNote(std::string_view note) {
  std::map<std::string, std::string, std::less<>> values;
  while (!note.empty()) {
    const std::size_t end = note.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = note.substr(0, end);
    note.remove_prefix(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::optional<std::string> value = platform::HexDecode(line.substr(equals + 1));
    if (!value) return std::nullopt;
    values[std::string(line.substr(0, equals))] = std::move(*value);
  }
  const auto take = [&](std::string_view name, std::string& to) {
    const auto it = values.find(name);
    if (it == values.end()) return false;
    to = it->second;
    return true;
  };
  product::Identity identity;
  std::string installDir, osBits;
  if (!take("installDir", installDir) || installDir.empty() || !take("osBits", osBits) ||
      !take("setupName", identity.setupName) || !take("setupVersion", identity.setupVersion) ||
      !take("appId", identity.appId) || !take("channelPos", identity.channelPos) ||
      !take("appVersion", identity.appVersion) || !take("osName", identity.osName) ||
      !take("bdvid", identity.bdvid) || !take("machineId", identity.machineId)) {
    return std::nullopt;
  }
  auto [stop, error] = std::from_chars(osBits.data(), osBits.data() + osBits.size(), identity.osBits);
  if (error != std::errc() || stop != osBits.data() + osBits.size()) return std::nullopt;
  auto context = std::make_shared<product::InstallContext>();
  context->SetIdentity(std::move(identity));
  context->SetInstallDir(std::move(installDir));
  return context;
}

}  // namespace install
