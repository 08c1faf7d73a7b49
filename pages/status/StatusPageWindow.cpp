// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/status/StatusPageWindow.h"

#include <memory>

#include "pages/common/PageWindow.h"
#include "pages/status/DialogStatusM07R.h"
#include "pages/status/ErrorIndicator.h"
#include "pages/status/StatusLogic.h"
#include "platform/ui/LightPalette.h"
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
            DescribeLevel(indicator->GetLevel());
        }
        pages::CPageWindow::RedrawControl(id);
    }

    // The quality word becomes a read-only value the Tab key reaches, named by the indicator's
    // label, with the indicator's level as its description: a keyboard user hears the read
    // quality without reviewing the screen. The indicator keeps its pixels and takes no focus.
    void MakeQualityWordAValue() {
        ui::CQtDialogControls& controls = QtControls();
        auto* label = controls.GetControl<QLabel>(IDC_STATUS_INDICATOR_LABEL);
        auto* indicator = controls.GetControl<CErrorIndicator>(IDC_STATUS_INDICATOR);
        auto* shown = controls.GetControl<QLabel>(IDC_STATUS_QUALITY_WORD);
        if (label == nullptr || indicator == nullptr || shown == nullptr) {
            return;
        }
        auto* word = new ui::CValueEditControl(shown->text(), Qt::AlignRight, nullptr);
        word->setFont(shown->font());
        // Its black and red are for a light face: under a dark theme it keeps one.
        m_bDarkTheme = ui::KeepLightWhereDark(*word);
        if (!ReplaceControl(IDC_STATUS_QUALITY_WORD, word)) {
            delete word;
            return;
        }
        label->setBuddy(word);
        indicator->SetNameLabel(label);
        indicator->SetWordControl(word);
        DescribeLevel(indicator->GetLevel());
    }

protected:
    // The page's fixed black is for a light face: under a dark theme the other texts take the
    // theme's text colour, and only the quality word, kept light, its fixed colours.
    std::optional<QColor> OnControlTextColor(int id) override {
        if (m_bDarkTheme && id != IDC_STATUS_QUALITY_WORD) {
            return std::nullopt;
        }
        return pages::CPageWindow::OnControlTextColor(id);
    }

private:
    void DescribeLevel(int level) {
        if (QWidget* word = QtControls().GetWidget(IDC_STATUS_QUALITY_WORD)) {
            const QString description = QString::fromStdString(IndicatorLevelText(level));
            if (word->accessibleDescription() != description) {
                word->setAccessibleDescription(description);
            }
        }
    }

    bool m_bDarkTheme = false;
};

}  // namespace

pages::CPageWindow* CreateStatusPage(QWidget* parent, ui::IPrompt& prompt, CSelectedDrive& drive) {
    RegisterErrorIndicatorClass();
    auto* window = new CStatusPageWindow(prompt, drive);
    if (pages::CreatePageOrNothing(window, parent) == nullptr) {
        return nullptr;
    }
    window->MakeQualityWordAValue();
    return window;
}
