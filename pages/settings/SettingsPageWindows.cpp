#include "pages/settings/SettingsPageWindows.h"

#include <memory>

#include "pages/common/PageWindow.h"
#include "pages/settings/DialogSetting2M07R.h"
#include "pages/settings/DialogSettingM07R.h"
#include "pages/settings/UtilityDialogTn4.h"
#include "resources/dialogs/ControlIds.h"

namespace {

template <class TLogic>
pages::CPageWindow* CreateSettingsPage(int templateId, QWidget* parent, ui::IPrompt& prompt) {
    // The logic is made inside Create, once the window exists; it reaches the window's
    // tool-tip control through this slot.
    auto window = std::make_shared<pages::CPageWindow*>(nullptr);
    auto* page = new pages::CPageWindow(templateId, [window,
                                                     &prompt](ui::IDialogControls& controls) {
        pages::CPageWindow* host = *window;
        S_TOOL_TIP_HOOKS hooks;
        hooks.addToolTip = [host](int id, std::string_view text) { host->AddToolTip(id, text); };
        hooks.setToolTipMaxWidth = [host](int pixels) { host->SetToolTipMaxWidth(pixels); };
        return std::make_unique<TLogic>(controls, prompt, std::move(hooks));
    });
    *window = page;
    return pages::CreatePageOrNothing(page, parent);
}

}  // namespace

pages::CPageWindow* CreateWritingSettingsPage(QWidget* parent, ui::IPrompt& prompt) {
    return CreateSettingsPage<CDialogSettingM07R>(IDD_SETTING1, parent, prompt);
}

pages::CPageWindow* CreateReadingSettingsPage(QWidget* parent, ui::IPrompt& prompt) {
    return CreateSettingsPage<CDialogSetting2M07R>(IDD_SETTING2, parent, prompt);
}

pages::CPageWindow* CreateUtilityPage(QWidget* parent, ui::IPrompt& prompt) {
    return CreateSettingsPage<CUtilityDialogTn4>(IDD_UTILITY, parent, prompt);
}
