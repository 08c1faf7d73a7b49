#pragma once
// The pages of the main window's tab positions: their templates, their logic on any controls,
// and what each does when another drive is selected.
#include <memory>

#include "app/MainWindowHost.h"
#include "pages/common/PageLogic.h"

namespace app {

// Dialog template of the page at tab position index; 0 for another index.
int PageTemplateId(int index);

// The logic of the page at tab position index over controls built from PageTemplateId(index);
// nullptr for another index.
std::unique_ptr<pages::CPageLogic> MakePageLogic(int index, ui::IDialogControls& controls,
                                                 ui::IPrompt& prompt);

}  // namespace app
