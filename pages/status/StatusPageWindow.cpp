#include "pages/status/StatusPageWindow.h"

#include <memory>

#include "pages/common/PageWindow.h"
#include "pages/status/DialogStatusM07R.h"
#include "pages/status/ErrorIndicator.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"

namespace {

class CStatusPageWindow final : public pages::CPageWindow {
public:
    explicit CStatusPageWindow(ui::IPrompt& prompt)
        : pages::CPageWindow(IDD_STATUS, [this, &prompt](ui::IDialogControls& controls) {
              return MakeLogic(controls, prompt);
          }) {}

private:
    std::unique_ptr<pages::CPageLogic> MakeLogic(ui::IDialogControls& controls,
                                                 ui::IPrompt& prompt) {
        CDialogStatusM07R::S_WINDOW_HOOKS hooks;
        hooks.setTimer = [this](int timerId, int milliseconds) { SetTimer(timerId, milliseconds); };
        hooks.addToolTip = [this](int id, std::string_view text) { AddToolTip(id, text); };
        hooks.setToolTipMaxWidth = [this](int pixels) { SetToolTipMaxWidth(pixels); };
        hooks.redrawIndicator = [this](std::uint8_t level) {
            if (auto* indicator = GetControl<CErrorIndicator>(IDC_STATUS_INDICATOR)) {
                indicator->SetLevel(level);
            }
            RedrawControl(IDC_STATUS_INDICATOR);
        };
        return std::make_unique<CDialogStatusM07R>(controls, prompt, std::move(hooks));
    }
};

}  // namespace

pages::CPageWindow* CreateStatusPage(QWidget* parent, ui::IPrompt& prompt) {
    RegisterErrorIndicatorClass();
    return pages::CreatePageOrNothing(new CStatusPageWindow(prompt), parent);
}
