#include "app/MainPages.h"

#include "cdcheck/windows/CdCheckPage.h"
#include "pages/settings/DialogSetting2M07R.h"
#include "pages/settings/DialogSettingM07R.h"
#include "pages/settings/UtilityDialogTn4.h"
#include "pages/status/DialogStatusM07R.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"

namespace app {

int PageTemplateId(int index) {
    switch (index) {
        case kPageSetting1:
            return IDD_SETTING1;
        case kPageSetting2:
            return IDD_SETTING2;
        case kPageStatus:
            return IDD_STATUS;
        case kPageUtility:
            return IDD_UTILITY;
        case kPageCdCheck:
            return IDD_CDCHECK;
        default:
            return 0;
    }
}

std::unique_ptr<pages::CPageLogic> MakePageLogic(int index, ui::IDialogControls& controls,
                                                 ui::IPrompt& prompt) {
    switch (index) {
        case kPageSetting1:
            return std::make_unique<CDialogSettingM07R>(controls, prompt);
        case kPageSetting2:
            return std::make_unique<CDialogSetting2M07R>(controls, prompt);
        case kPageStatus:
            return std::make_unique<CDialogStatusM07R>(controls, prompt);
        case kPageUtility:
            return std::make_unique<CUtilityDialogTn4>(controls, prompt);
        case kPageCdCheck:
            return std::make_unique<CDialogInspection>(controls, prompt);
        default:
            return nullptr;
    }
}

void RefreshPageForSelectedDrive(int index, pages::CPageLogic* logic) {
    switch (index) {
        case kPageSetting1:
            if (auto* page = dynamic_cast<CDialogSettingM07R*>(logic)) {
                page->RefreshWritingSettings();
            }
            break;
        case kPageSetting2:
            if (auto* page = dynamic_cast<CDialogSetting2M07R*>(logic)) {
                page->RefreshReadingSettings();
            }
            break;
        case kPageStatus:
            if (auto* page = dynamic_cast<CDialogStatusM07R*>(logic)) {
                page->RefreshAmbrisaSupport();
            }
            break;
        case kPageCdCheck:
            if (auto* page = dynamic_cast<CDialogInspection*>(logic)) {
                page->ClearReport();
            }
            break;
        default:
            break;
    }
}

}  // namespace app
