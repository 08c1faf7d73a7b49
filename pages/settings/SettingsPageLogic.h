// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the three settings pages share: their tool tips (kept for inspection and passed on to
// the host) and their OK/Cancel confirmations from the string table.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pages/common/PageLogic.h"

// Tool tips of the settings pages wrap at this width (pixels).
inline constexpr int kSettingsToolTipMaxWidth = 300;

struct S_TOOL_TIP {
    int id = 0;
    std::string text;
    friend bool operator==(const S_TOOL_TIP&, const S_TOOL_TIP&) = default;
};

class CSettingsPageLogic : public pages::CPageLogic {
public:
    CSettingsPageLogic(ui::IDialogControls& controls, ui::IPrompt& prompt,
                       pages::IPageHost& host = pages::IPageHost::None());

    // Tool tips in the order the page added them.
    const std::vector<S_TOOL_TIP>& GetToolTips() const { return m_toolTips; }
    // -1 until the page sets it.
    int GetToolTipMaxWidth() const { return m_nToolTipMaxWidth; }

protected:
    void AddToolTip(int id, std::uint32_t stringId);
    void SetToolTipMaxWidth(int pixels);
    // String stringId with OK and Cancel, the warning icon and the application's title.
    bool Confirm(std::uint32_t stringId);

private:
    std::vector<S_TOOL_TIP> m_toolTips;
    int m_nToolTipMaxWidth = -1;
};
