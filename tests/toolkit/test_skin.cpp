/*
 * Supplies the skins the toolkit tests run on: files held in memory, and the build's unpacked tree
 * opened by a headless toolkit. StartRealSkin has to succeed before a window can be opened on that
 * tree. ApplyErrorNotice then works on a window whose popup layout is already built, changing its
 * controls by name.
 */
#include "tests/toolkit/test_skin.h"

#include "toolkit/controls/box.h"

namespace toolkit_test {

std::filesystem::path SkinDir() { return VANTORIA_SKIN_DIR; }

std::optional<std::string> MemorySkin::Read(std::string_view path) {
  // Counts misses as well as hits.
  ++reads;
  const auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::string TestGlobalXml() {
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

std::unique_ptr<toolkit::Toolkit> StartRealSkin(int scalePercent) {
  toolkit::ToolkitOptions options;
  options.host = toolkit::HostKind::kHeadless;
  options.scalePercent = scalePercent;
  auto kit = std::make_unique<toolkit::Toolkit>(std::make_shared<toolkit::FolderSkinSource>(SkinDir()), options);
  // A failed start gives the caller a null pointer, to be checked before use.
  if (!kit->Start("", "themes\\default", "lang\\zh_CN")) return nullptr;
  return kit;
}

void ApplyErrorNotice(toolkit::Window& w) {
  toolkit::Control* title = w.FindControl("title");
  title->SetAttribute("width", "240");
  title->SetAttribute("textpadding", "15");
  title->SetAttribute("singleline", "false");
  title->SetText("您当前安装进度出了问题，请您联系客服进行咨询");
  toolkit::Control* ok = w.FindControl("btn_ok");
  toolkit::Control* cancel = w.FindControl("btn_cancel");
  cancel->SetVisible(false);
  // The direct setters take window pixels, so the layout's 34 goes through DpiScale first.
  ok->SetFixedHeight(w.DpiScale(34));
  ok->SetFixedWidth(w.DpiScale(140));
  ok->SetAttribute("normalimage", "file='bt3.png' source='0,0,94,38' corner='5,5,5,5");
  ok->SetAttribute("hotimage", "file='bt3.png' source='0,76,94,114' corner='5,5,5,5");
  ok->SetAttribute("pushedimage", "file='bt3.png' source='0,76,94,114' corner='5,5,5,5");
  ok->SetAttribute("normaltextcolor", "white");
  ok->SetAttribute("hottextcolor", "white");
  ok->SetAttribute("borderround", "5,5");
  ok->SetAttribute("text", "联系客服");
  toolkit::Box* row = cancel->parent();
  row->SetFixedHeight(w.DpiScale(34));
  row->SetAttribute("margin", "0,30,0,0");
  // A second stretch label after the button shares the free width with the row's own one, which
  // centres the button: (290 - 140) / 2 = 75 on each side at scale 100.
  auto filler = w.CreateControl("Label");
  filler->SetAttribute("width", "stretch");
  row->Add(std::move(filler));
}

}  // namespace toolkit_test
