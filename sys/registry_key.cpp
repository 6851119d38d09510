#include "sys/registry_key.h"

#include "sys/text.h"

namespace sys {

std::string RegistryKey::ReadString(std::string_view key, std::string_view name) const {
  std::optional<std::string> value = store_.ReadString(key, name);
  if (!value) return {};
  // A REG_SZ value ends at its first NUL.
  return ToAnsi(value->substr(0, value->find('\0')));
}

bool RegistryKey::WriteString(std::string_view key, std::string_view name, std::string_view ansiValue) {
  return store_.WriteString(key, name, FromAnsi(ansiValue));
}

}  // namespace sys
