#pragma once

#include <string>

#include "threads/weak_ptr.h"
#include "toolkit/window/window.h"

namespace ui {

class ExePageWnd;

// The installer's small modal popup ("popwnd.xml"): the exit confirmation ("确定" ends the
// installer, "取消" and the close cross return to it) or, as the error variant, the notice of a
// failed installation: "重试" closes it and runs the job again, and "联系客服", shown only when
// the profile has a service address, opens that address and leaves the popup up. The buttons
// shown are centred in their row.
class MessageWnd : public toolkit::Window {
 public:
  enum class Variant { kExitConfirmation, kErrorNotice };

  MessageWnd(ExePageWnd& owner, Variant variant = Variant::kExitConfirmation);

  std::string GetWindowClassName() const override { return "message"; }
  std::string GetSkinFolder() const override;
  std::string GetSkinFile() const override { return "popwnd.xml"; }

  Variant variant() const { return variant_; }
  threads::WeakPtr<MessageWnd> GetWeakPtr() { return weakFactory_.GetWeakPtr(); }

  // Creates the popup over `owner` (window name "info"), centres it over the owner and shows it
  // modally; the toolkit destroys it once it has closed. Returns the popup, or nullptr when its
  // layout could not be built.
  static MessageWnd* ShowOver(ExePageWnd& owner, Variant variant);

 protected:
  void InitWindow() override;

 private:
  void ArrangeErrorNotice();
  bool OnControlClick(toolkit::Control& sender);

  ExePageWnd& owner_;
  Variant variant_;
  threads::WeakPtrFactory<MessageWnd> weakFactory_{this};  // last: see threads/weak_ptr.h
};

}  // namespace ui
