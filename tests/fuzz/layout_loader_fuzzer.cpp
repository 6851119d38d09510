// Feeds arbitrary bytes to the toolkit's layout language: as a layout file (built into a
// window, laid out and painted when its size is sane), as a global file, and through every
// attribute value parser.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/markup/global_resources.h"
#include "toolkit/markup/values.h"
#include "toolkit/skin/skin_path.h"
#include "toolkit/toolkit.h"
#include "toolkit/window/headless_driver.h"
#include "toolkit/window/layout_window.h"

namespace {

class OneLayoutSkin final : public toolkit::SkinSource {
 public:
  std::optional<std::string> Read(std::string_view path) override {
    if (path == "themes/default/global.xml") {
      return std::string(
          "<Global><Font id=\"f\" name=\"system\" size=\"12\" default=\"true\"/>"
          "<TextColor name=\"white\" value=\"#ffffffff\"/>"
          "<Class name=\"redbox\" bkcolor=\"#ffff0000\" _value=\"3\"/>"
          "<Class name=\"vscrollbar\" width=\"14\" thumbnormalimage=\"file='t.png' corner='0,8,0,8'\"/></Global>");
    }
    if (path == "themes/default/f/w.xml") return layout;
    // Keys a layout may name ("%{ok}"), with texts and sizes.
    if (path == "lang/zh_CN/gdstrings.ini") return std::string("ok=确定\nwide=90\nflag=false\nlong=%{ok}\n");
    return std::nullopt;
  }
  std::string layout;
};

}  // namespace

// fontconfig keeps its font cache for the life of the process; it is the system's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpango\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)toolkit::ParseBox(text);
  (void)toolkit::ParsePair(text);
  (void)toolkit::ParseLength(text);
  (void)toolkit::ParseColour(text, nullptr);
  (void)toolkit::ParseImage(text);
  (void)toolkit::NormalizeSkinPath(text);
  toolkit::GlobalResources globals;
  (void)globals.LoadFromXml(text);

  auto skin = std::make_shared<OneLayoutSkin>();
  skin->layout = std::string(text);
  toolkit::ToolkitOptions options;
  options.host = toolkit::HostKind::kHeadless;
  toolkit::Toolkit kit(skin, options);
  kit.Start("", "themes\\default", "lang\\zh_CN");
  toolkit::LayoutWindow window(kit, "f", "w.xml");
  if (!window.Create(nullptr, "fuzz")) return 0;
  window.EnsureLayout();
  const toolkit::Size s = window.window_size();
  // Painting allocates the whole window as one image; keep that within what a screen holds.
  if (s.width > 0 && s.height > 0 && s.width <= 1024 && s.height <= 1024) {
    toolkit::HeadlessDriver driver(window);
    driver.Render();
    driver.MoveTo({s.width / 2, s.height / 2});
    driver.ClickAt({s.width / 3, s.height / 3});
    driver.Wheel({s.width / 2, s.height / 2}, -1);
  }
  return 0;
}
