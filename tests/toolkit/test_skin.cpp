/*
 * Gives the toolkit tests their skins: a headless toolkit started over the build's skin folder, or
 * files kept in memory with a small global file to go with them.
 */
#include "tests/toolkit/test_skin.h"

namespace toolkit_test {

std::filesystem::path SkinDir() { return VANTORIA_SKIN_DIR; }

// Counts every request, misses included, and hands out a copy of the content.
std::optional<std::string> MemorySkin::Read(std::string_view path) {
  ++reads;
  const auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::string TestGlobalXml() {
  // The XML declaration must be the very first characters, so no line break may precede it.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<Global>
  <Font id="system_12" name="system" size="12" default="true"/>
  <Font id="system_14" name="system" size="14"/>
  <Font id="arial_bold_16" name="arial" size="16" bold="true"/>
  <TextColor name="white" value="#ffffffff"/>
  <TextColor name="darkcolor" value="#ff333333"/>
  <Class name="redbox" bkcolor="#ffff0000" width="30" _value="7"/>
</Global>)";
}

std::unique_ptr<toolkit::Toolkit> StartRealSkin(int scalePercent, std::string_view language) {
  toolkit::ToolkitOptions options;
  options.host = toolkit::HostKind::kHeadless;
  options.scalePercent = scalePercent;
  auto kit = std::make_unique<toolkit::Toolkit>(std::make_shared<toolkit::FolderSkinSource>(SkinDir()), options);
  // A failed start gives null, which callers must check.
  if (!kit->Start("", "themes\\default", language)) return nullptr;
  return kit;
}

}  // namespace toolkit_test
