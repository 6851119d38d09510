/*
 * Holds a hive as a vector of keys, each with a vector of values, and searches both linearly.
 * FindKey is the lookup the other methods build on; FindOrAddKey and SetValue append what they do
 * not find, which keeps the order. The pointers and references returned lead into these vectors,
 * so adding a key or changing the values can leave them dangling. Paths are stored unchecked;
 * IsValidKeyPath is for the caller to apply.
 */
#include "platform/reg_document.h"

#include <algorithm>

#include "platform/ascii_case.h"
#include "platform/utf8.h"

namespace platform {

const RegKey* RegDocument::FindKey(std::string_view path) const {
  auto it = std::find_if(keys_.begin(), keys_.end(), [&](const RegKey& k) { return EqualsIgnoreAsciiCase(k.path, path); });
  return it == keys_.end() ? nullptr : &*it;
}

RegKey& RegDocument::FindOrAddKey(std::string_view path) {
  if (const RegKey* key = FindKey(path)) return const_cast<RegKey&>(*key);
  keys_.push_back(RegKey{std::string(path), {}});
  return keys_.back();
}

const std::string* RegDocument::FindValue(std::string_view path, std::string_view name) const {
  const RegKey* key = FindKey(path);
  if (key == nullptr) return nullptr;
  for (const RegValue& value : key->values) {
    if (EqualsIgnoreAsciiCase(value.name, name)) return &value.data;
  }
  return nullptr;
}

void RegDocument::SetValue(std::string_view path, std::string_view name, std::string_view data) {
  RegKey& key = FindOrAddKey(path);
  for (RegValue& value : key.values) {
    if (EqualsIgnoreAsciiCase(value.name, name)) {
      value.data = std::string(data);
      return;
    }
  }
  key.values.push_back(RegValue{std::string(name), std::string(data)});
}

bool RegDocument::RemoveValue(std::string_view path, std::string_view name) {
  // Testing first keeps FindOrAddKey from adding an empty key for a path that is not there.
  if (FindKey(path) == nullptr) return false;
  auto& values = FindOrAddKey(path).values;
  const auto it = std::find_if(values.begin(), values.end(), [&](const RegValue& v) { return EqualsIgnoreAsciiCase(v.name, name); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

bool IsValidKeyPath(std::string_view path) {
  if (path.empty()) return true;
  if (!IsValidUtf8(path) || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string_view::npos) {
    return false;
  }
  // The cast to unsigned matters where char is signed: bytes of multi-byte characters would be
  // negative and count as below 0x20.
  return std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace platform
