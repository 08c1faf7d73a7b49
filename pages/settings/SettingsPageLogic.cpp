// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/settings/SettingsPageLogic.h"

#include "resources/strings/StringTable.h"

CSettingsPageLogic::CSettingsPageLogic(ui::IDialogControls& controls, ui::IPrompt& prompt,
                                       pages::IPageHost& host)
    : pages::CPageLogic(controls, prompt, host) {}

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
