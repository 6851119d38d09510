#pragma once

#include <optional>
#include <string>

namespace toolkit {

class Window;

// GTK's native folder chooser, modal to `owner` (may be null), titled `title`. Returns the
// chosen folder as a UTF-8 path without a trailing separator, or nothing when the user cancels
// or picks something that is not a local folder. Runs a nested loop on the UI thread while the
// dialog is up, as native dialogs do; posted tasks keep running meanwhile.
std::optional<std::string> ChooseFolder(Window* owner, const std::string& title);

}  // namespace toolkit
