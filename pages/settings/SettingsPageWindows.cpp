// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/settings/SettingsPageWindows.h"

#include <memory>

#include "pages/common/PageWindow.h"
#include "pages/settings/DialogSetting2M07R.h"
#include "pages/settings/DialogSettingM07R.h"
#include "pages/settings/UtilityDialogTn4.h"
#include "resources/dialogs/ControlIds.h"

namespace {

// Builds a page window around the logic class TLogic, so the three pages differ only in that class
// and their template id. The window receives a factory rather than a finished object, because the
// logic needs the controls and the host, which the factory gets as arguments.
template <class TLogic>
pages::CPageWindow* CreateSettingsPage(int templateId, QWidget* parent, ui::IPrompt& prompt,
                                       CSelectedDrive& drive) {
    // The drive is captured by reference and the logic keeps that reference, so the drive, like
    // the prompt, must outlive the page.
    auto makeLogic = [&prompt, &drive](ui::IDialogControls& controls, pages::IPageHost& host) {
        return std::make_unique<TLogic>(controls, prompt, drive, host);
    };
    return pages::CreatePageOrNothing(new pages::CPageWindow(templateId, makeLogic), parent);
}

}  // namespace

pages::CPageWindow* CreateWritingSettingsPage(QWidget* parent, ui::IPrompt& prompt,
                                              CSelectedDrive& drive) {
    return CreateSettingsPage<CDialogSettingM07R>(IDD_SETTING1, parent, prompt, drive);
}

pages::CPageWindow* CreateReadingSettingsPage(QWidget* parent, ui::IPrompt& prompt,
                                              CSelectedDrive& drive) {
    return CreateSettingsPage<CDialogSetting2M07R>(IDD_SETTING2, parent, prompt, drive);
}

pages::CPageWindow* CreateUtilityPage(QWidget* parent, ui::IPrompt& prompt, CSelectedDrive& drive) {
    return CreateSettingsPage<CUtilityDialogTn4>(IDD_UTILITY, parent, prompt, drive);
}
