// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/settings/SettingsPageLogic.h"

#include "resources/strings/StringTable.h"

// Lets a settings page share its drive with other programs without losing the user's click or
// their changes. RememberShownState takes a snapshot of the controls at the end of a refresh, and
// WriteUnderClaim uses it in two ways: to tell which controls the user has changed since, and to
// put the page back when the claim fails. SetDriveControls has to name the controls before the
// first refresh, since a control not named there is neither compared nor restored.
CSettingsPageLogic::CSettingsPageLogic(ui::IDialogControls& controls, ui::IPrompt& prompt,
                                       CSelectedDrive& drive, pages::IPageHost& host)
    : pages::CPageLogic(controls, prompt, host), m_drive(drive) {}

std::vector<CSettingsPageLogic::S_CONTROL_STATE> CSettingsPageLogic::CaptureControls() {
    const ui::IDialogControls& controls = Controls();
    std::vector<S_CONTROL_STATE> states;
    states.reserve(m_vDriveControls.size());
    for (const int id : m_vDriveControls) {
        const bool list = controls.GetKind(id) == ui::ControlKind::ComboDropDownList;
        states.push_back(
            {id, !list && controls.IsChecked(id), list ? controls.GetSelection(id) : 0});
    }
    return states;
}

void CSettingsPageLogic::RestoreControl(const S_CONTROL_STATE& state) {
    ui::IDialogControls& controls = Controls();
    if (controls.GetKind(state.id) == ui::ControlKind::ComboDropDownList) {
        controls.Select(state.id, state.selection);
    } else {
        controls.SetCheck(state.id, state.checked);
    }
}

void CSettingsPageLogic::RememberShownState() {
    m_vShown = CaptureControls();
}

bool CSettingsPageLogic::WriteUnderClaim(const std::function<void()>& refresh,
                                         const std::function<void()>& write) {
    const CDriveClaim claim = m_drive.ClaimForChange();
    if (!claim) {
        for (const S_CONTROL_STATE& state : m_vShown) {
            RestoreControl(state);
        }
        return false;
    }
    if (claim.ChangedElsewhere()) {
        const std::vector<S_CONTROL_STATE> wanted = CaptureControls();
        // The refresh replaces m_vShown, so the old state is copied first. Compared with the new
        // reading instead, the other program's changes would look like the user's and be undone by
        // the write.
        const std::vector<S_CONTROL_STATE> before = m_vShown;
        refresh();
        // Both lists follow the order of m_vDriveControls, so equal indexes mean the same control.
        for (std::size_t i = 0; i < wanted.size() && i < before.size(); ++i) {
            if (wanted[i] != before[i] && Controls().IsEnabled(wanted[i].id)) {
                RestoreControl(wanted[i]);
            }
        }
    }
    write();
    return true;
}

void CSettingsPageLogic::AddToolTip(int id, std::uint32_t stringId) {
    const std::string_view text = resources::LoadStringText(stringId);
    m_toolTips.push_back({id, std::string(text)});
    Host().AddToolTip(id, text);
}

void CSettingsPageLogic::SetToolTipMaxWidth(int pixels) {
    m_nToolTipMaxWidth = pixels;
    Host().SetToolTipMaxWidth(pixels);
}

bool CSettingsPageLogic::Confirm(std::uint32_t stringId) {
    return Prompt().AskOkCancel(resources::LoadStringText(stringId), {}, ui::PromptIcon::Warning) ==
           ui::PromptAnswer::Ok;
}
