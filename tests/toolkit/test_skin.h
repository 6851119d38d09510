#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/skin/folder_skin_source.h"
#include "toolkit/skin/skin_source.h"
#include "toolkit/toolkit.h"
#include "toolkit/window/layout_window.h"

namespace toolkit_test {

// The build's unpacked skin tree (layouts and generated pictures).
std::filesystem::path SkinDir();

// A skin held in memory: the files a test writes, nothing else.
class MemorySkin final : public toolkit::SkinSource {
 public:
  std::optional<std::string> Read(std::string_view path) override;
  void Put(std::string path, std::string content) { files_[std::move(path)] = std::move(content); }
  int reads = 0;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

// A global file with the fonts and colours the small test layouts use.
std::string TestGlobalXml();

// A headless toolkit over the real skin, started as the installer starts it (in Chinese unless
// another language folder is given).
std::unique_ptr<toolkit::Toolkit> StartRealSkin(int scalePercent = 100, std::string_view language = "lang\\zh_CN");

}  // namespace toolkit_test
