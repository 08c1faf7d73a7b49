// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainPages.h"

#include <array>

#include "cdcheck/windows/CdCheckPage.h"
#include "pages/settings/DialogSetting2M07R.h"
#include "pages/settings/DialogSettingM07R.h"
#include "pages/settings/SettingsPageWindows.h"
#include "pages/settings/UtilityDialogTn4.h"
#include "pages/status/DialogStatusM07R.h"
#include "pages/status/StatusPageWindow.h"
#include "resources/dialogs/ControlIds.h"

namespace app {
namespace {

// Keeps the pages in one constexpr table, where a row joins a label and template to two ways of
// making the page: its logic on given controls, or a whole window. Instantiating this template per
// logic class gives the rows function pointers of one type. FindMainPage returns a pointer into
// the static table, so callers have nothing to free.
template <class T>
std::unique_ptr<pages::CPageLogic> MakeLogic(ui::IDialogControls& controls, ui::IPrompt& prompt,
                                             CSelectedDrive& drive) {
    return std::make_unique<T>(controls, prompt, drive);
}

// In tab order: the row of a page is its tab position.
constexpr std::array<S_MAIN_PAGE, kPageSlots> kMainPages = {{
    {" Setting1 ", IDD_SETTING1, MakeLogic<CDialogSettingM07R>, CreateWritingSettingsPage},
    {" Setting2 ", IDD_SETTING2, MakeLogic<CDialogSetting2M07R>, CreateReadingSettingsPage},
    {" Status ", IDD_STATUS, MakeLogic<CDialogStatusM07R>, CreateStatusPage},
    {" Utility ", IDD_UTILITY, MakeLogic<CUtilityDialogTn4>, CreateUtilityPage},
    {" CD Check ", IDD_CDCHECK, MakeLogic<CDialogInspection>, CreateInspectionPage},
}};

}  // namespace

const S_MAIN_PAGE* FindMainPage(int index) {
    // The negative test comes before the cast, which would turn -1 into a huge index; with five
    // slots, 4 is accepted and 5 gives nullptr.
    if (index < 0 || index >= static_cast<int>(kMainPages.size())) {
        return nullptr;
    }
    return &kMainPages[static_cast<std::size_t>(index)];
}

}  // namespace app
