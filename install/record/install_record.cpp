#include "install/record/install_record.h"

#include <ctime>
#include <filesystem>

#include "platform/ini_file.h"
#include "sys/format.h"
#include "sys/text.h"

namespace install {

std::string InstallTimeText(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Whole seconds and the milliseconds of the current second, floored so that a time before
  // 1970 still gives milliseconds 0-999.
  const auto seconds = floor<std::chrono::seconds>(when);
  // Flooring keeps this difference from going negative: 0.25 s before 1970 floors to second -1 and
  // leaves 750 ms.
  const auto millis = duration_cast<milliseconds>(when - seconds).count();
  const std::time_t whole = system_clock::to_time_t(seconds);
  std::tm local{};
  // A time that cannot be converted gives an empty text, which WriteInstallRecord then passes on
  // as InstDt.
  if (localtime_r(&whole, &local) == nullptr) return {};
  return sys::FormatText("%d-%02d-%02d %02d:%02d:%02d %03d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
}

void WriteInstallRecord(const product::InstallContext& context, std::chrono::system_clock::time_point now) {
  const std::filesystem::path file = sys::FormatText("%smain.ini", context.installDir().c_str());
  struct Key {
    const char* section;
    const char* name;
    std::string value;  // narrow (code page 936)
  };
  const Key keys[] = {
      {"info", "InstDt", InstallTimeText(now)},
      {"info", "setup", context.setupName()},
      {"info", "packdt", context.setupVersion()},
      {"info", "bdvid", context.bdvid()},
      {"uinfo", "mid", context.machineId()},
      {"uinfo", "pos", context.channelPos()},
      {"uinfo", "os", context.osName()},
      {"uinfo", "ver", context.appVersion()},
      {"uinfo", "app", context.appId()},
  };
  for (const Key& key : keys) platform::WriteIniString(file, key.section, key.name, sys::FromAnsi(key.value));
}

}  // namespace install
