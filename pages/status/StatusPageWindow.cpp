// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/status/StatusPageWindow.h"

#include <memory>

#include "pages/common/PageWindow.h"
#include "pages/status/DialogStatusM07R.h"
#include "pages/status/ErrorIndicator.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"

namespace {

// The page's window: before the indicator is redrawn it takes the page's level.
class CStatusPageWindow final : public pages::CPageWindow {
public:
    CStatusPageWindow(ui::IPrompt& prompt, CSelectedDrive& drive)
        : pages::CPageWindow(
              IDD_STATUS, [&prompt, &drive](ui::IDialogControls& controls, pages::IPageHost& host) {
                  return std::make_unique<CDialogStatusM07R>(controls, prompt, drive, host);
              }) {}

    void RedrawControl(int id) override {
        auto* logic = LogicAs<CDialogStatusM07R>();
        auto* indicator = QtControls().GetControl<CErrorIndicator>(IDC_STATUS_INDICATOR);
        if (id == IDC_STATUS_INDICATOR && logic != nullptr && indicator != nullptr) {
            indicator->SetLevel(logic->GetIndicatorLevel());
        }
        pages::CPageWindow::RedrawControl(id);
    }
};

}  // namespace

pages::CPageWindow* CreateStatusPage(QWidget* parent, ui::IPrompt& prompt, CSelectedDrive& drive) {
    RegisterErrorIndicatorClass();
    pages::CPageWindow* window =
        pages::CreatePageOrNothing(new CStatusPageWindow(prompt, drive), parent);
    if (window != nullptr) {
        if (auto* indicator =
                window->QtControls().GetControl<CErrorIndicator>(IDC_STATUS_INDICATOR)) {
            indicator->SetWordLabel(
                window->QtControls().GetControl<QLabel>(IDC_STATUS_QUALITY_WORD));
        }
    }
    return window;
}
