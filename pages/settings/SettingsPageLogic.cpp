#include "pages/settings/SettingsPageLogic.h"

#include "resources/strings/StringTable.h"

CSettingsPageLogic::CSettingsPageLogic(ui::IDialogControls& controls, ui::IPrompt& prompt,
                                       S_TOOL_TIP_HOOKS hooks)
    : pages::CPageLogic(controls, prompt), m_hooks(std::move(hooks)) {}

void CSettingsPageLogic::AddToolTip(int id, std::uint32_t stringId) {
    const std::string_view text = resources::LoadStringText(stringId);
    m_toolTips.push_back({id, std::string(text)});
    if (m_hooks.addToolTip) {
        m_hooks.addToolTip(id, text);
    }
}

void CSettingsPageLogic::SetToolTipMaxWidth(int pixels) {
    m_nToolTipMaxWidth = pixels;
    if (m_hooks.setToolTipMaxWidth) {
        m_hooks.setToolTipMaxWidth(pixels);
    }
}

bool CSettingsPageLogic::Confirm(std::uint32_t stringId) {
    return Prompt().AskOkCancel(resources::LoadStringText(stringId), {}, ui::PromptIcon::Warning) ==
           ui::PromptAnswer::Ok;
}
