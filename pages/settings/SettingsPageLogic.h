// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the three settings pages share: the drive they work on, their tool tips (kept for
// inspection and passed on to the host), their OK/Cancel confirmations from the string table,
// and the rule that a click writes under a claim of the drive.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/SelectedDrive.h"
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
    CSettingsPageLogic(ui::IDialogControls& controls, ui::IPrompt& prompt, CSelectedDrive& drive,
                       pages::IPageHost& host = pages::IPageHost::None());

    // Tool tips in the order the page added them.
    const std::vector<S_TOOL_TIP>& GetToolTips() const { return m_toolTips; }
    // -1 until the page sets it.
    int GetToolTipMaxWidth() const { return m_nToolTipMaxWidth; }

protected:
    ScsiDevice& Device() { return m_drive.Device(); }
    CSelectedDrive& Drive() { return m_drive; }

    // The controls whose state shows what the drive reports; a refresh ends with
    // RememberShownState, so the page knows what the drive's answers put there.
    void SetDriveControls(std::vector<int> ids) { m_vDriveControls = std::move(ids); }
    void RememberShownState();
    // Runs a click's write (and its read-back) under a claim of the drive. When another program
    // changed the drive since the page last read it, refresh reads it first and the controls the
    // user changed keep their new state (unless the fresh reading disables them), so the write
    // cannot undo the other program's change. A busy drive gets nothing: the controls go back to
    // what the drive last showed and false is returned.
    bool WriteUnderClaim(const std::function<void()>& refresh, const std::function<void()>& write);

    void AddToolTip(int id, std::uint32_t stringId);
    void SetToolTipMaxWidth(int pixels);
    // String stringId with OK and Cancel, the warning icon and the application's title.
    bool Confirm(std::uint32_t stringId);

private:
    struct S_CONTROL_STATE {
        int id = 0;
        bool checked = false;
        int selection = 0;
        bool operator==(const S_CONTROL_STATE&) const = default;
    };
    std::vector<S_CONTROL_STATE> CaptureControls();
    void RestoreControl(const S_CONTROL_STATE& state);

    CSelectedDrive& m_drive;
    std::vector<int> m_vDriveControls;
    std::vector<S_CONTROL_STATE> m_vShown;
    std::vector<S_TOOL_TIP> m_toolTips;
    int m_nToolTipMaxWidth = -1;
};
