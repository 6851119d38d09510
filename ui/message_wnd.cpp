#include "ui/message_wnd.h"

#include <memory>

#include "toolkit/controls/box.h"
#include "toolkit/toolkit.h"
#include "ui/exe_page_wnd.h"

namespace ui {

// The owner is held by plain reference and used in the click handler, so it must outlive the
// popup.
MessageWnd::MessageWnd(ExePageWnd& owner, Variant variant)
    : Window(owner.toolkit()), owner_(owner), variant_(variant) {}

std::string MessageWnd::GetSkinFolder() const { return owner_.profile().appId; }

MessageWnd* MessageWnd::ShowOver(ExePageWnd& owner, Variant variant) {
  auto popup = std::make_unique<MessageWnd>(owner, variant);
  // On failure the unique_ptr still owns the popup and destroys it on return.
  if (!popup->Create(&owner, "info")) return nullptr;
  popup->CenterWindow();
  // The toolkit destroys the popup once it has closed, never inside its own click handling.
  auto* raw = static_cast<MessageWnd*>(owner.toolkit().Adopt(std::move(popup)));
  raw->ShowModal();
  return raw;
}

void MessageWnd::InitWindow() {
  if (auto* title = FindControl("title")) {
    if (variant_ == Variant::kExitConfirmation) {
      title->SetText(owner_.texts().Get("exit_question"));
    } else {
      title->SetAttribute("width", "250");
      title->SetAttribute("textpadding", "10,0,0,0");
      title->SetAttribute("font", "system_12");  // up to five lines: what, what to do, code, log
      title->SetAttribute("singleline", "false");  // the notice wraps
      const std::string& notice = owner_.failure_notice();
      title->SetText(notice.empty() ? owner_.texts().Get("error_notice") : notice);
    }
  }
  if (variant_ == Variant::kErrorNotice) ArrangeErrorNotice();
  // Enter is the popup's main button (the error notice's is its retry), Escape its close request
  // (which closes it with 0).
  if (variant_ == Variant::kErrorNotice) {
    SetDefaultButtons({"btn_retry", "btn_ok"});
  } else {
    SetDefaultButtons({"btn_ok"});
  }
  SetFocusRingColour("textBlack2");
  if (root() != nullptr) {
    root()->AttachClick(threads::BindWeak(GetWeakPtr(), &MessageWnd::OnControlClick));
  }
}

void MessageWnd::ArrangeErrorNotice() {
  toolkit::Control* ok = FindControl("btn_ok");
  toolkit::Control* cancel = FindControl("btn_cancel");
  toolkit::Control* retry = FindControl("btn_retry");
  if (cancel != nullptr) cancel->SetVisible(false);
  if (retry != nullptr) {
    retry->SetVisible(true);
    retry->SetFixedHeight(DpiScale(34));
    retry->SetFixedWidth(DpiScale(120));
  }
  // "联系客服" only where there is someone to contact.
  const bool contact = !owner_.context()->serviceLink().empty();
  if (ok != nullptr && !contact) ok->SetVisible(false);
  if (ok != nullptr && contact) {
    ok->SetFixedHeight(DpiScale(34));
    ok->SetFixedWidth(DpiScale(140));
    ok->SetAttribute("normalimage", "file='bt3.png' source='0,0,94,38' corner='5,5,5,5");
    ok->SetAttribute("hotimage", "file='bt3.png' source='0,76,94,114' corner='5,5,5,5");
    ok->SetAttribute("pushedimage", "file='bt3.png' source='0,76,94,114' corner='5,5,5,5");
    ok->SetAttribute("normaltextcolor", "white");
    ok->SetAttribute("hottextcolor", "white");
    ok->SetAttribute("borderround", "5,5");
    ok->SetAttribute("text", owner_.texts().Get("contact_service"));
    if (retry != nullptr) ok->SetAttribute("margin", "10,0,0,0");
  }
  // The notice's text takes up to five lines (what went wrong, what to do, where the log is):
  // its row grows into the room above and below it.
  if (toolkit::Control* title = FindControl("title"); title != nullptr && title->parent() != nullptr) {
    toolkit::Box* textRow = title->parent();
    textRow->SetFixedHeight(DpiScale(88));
    if (textRow->parent() != nullptr) textRow->parent()->SetAttribute("margin", "40,10,30,0");
  }
  toolkit::Box* row = cancel != nullptr ? cancel->parent() : nullptr;
  if (row == nullptr) return;
  row->SetFixedHeight(DpiScale(34));
  row->SetAttribute("margin", "0,10,0,0");
  // With the stretching label the layout puts before the buttons, this one centres them.
  if (auto filler = CreateControl("Label")) {
    filler->SetAttribute("width", "stretch");
    row->Add(std::move(filler));
  }
}

bool MessageWnd::OnControlClick(toolkit::Control& sender) {
  const std::string& name = sender.name();
  if (name == "closebtn" || name == "btn_cancel") {
    Close(0);
  } else if (name == "btn_retry") {
    // The popup closes before the owner starts again. Using owner_ after Close is fine because the
    // toolkit does not destroy the popup inside its own click handling.
    Close(1);
    owner_.RetryInstallation();
  } else if (name == "btn_ok") {
    if (variant_ == Variant::kExitConfirmation) {
      Close(1);
      owner_.ExitConfirmed();
    } else {
      owner_.OpenServiceLink();
    }
  }
  return false;
}

}  // namespace ui
