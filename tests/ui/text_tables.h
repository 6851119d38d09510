#pragma once

#include "toolkit/markup/string_table.h"
#include "ui/ui_language.h"
#include "ui/ui_texts.h"

namespace ui_test {

// A language's string table as the skin is built from it (read from the source tree once).
const toolkit::StringTable& SkinStrings(ui::Language language);
// The installer's own texts in that language.
ui::UiTexts Texts(ui::Language language);

}  // namespace ui_test
