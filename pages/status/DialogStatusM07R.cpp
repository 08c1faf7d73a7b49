// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/status/DialogStatusM07R.h"

#include <algorithm>
#include <string>

#include "drive/DiscQueries.h"
#include "drive/DriveSettings.h"
#include "pages/status/StatusLogic.h"
#include "platform/locale/PrintableText.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

// Shows the Ambrisa counters and the facts about the disc, brought up to date by a timer. A tick
// does nothing unless g_bStatusPageActive is set; it then claims the drive for reading, updates
// the quality level, count and time if Real Time Ambrisa is supported, and ends with the disc
// rows. The level in m_nLevel links the parts: the tick computes it, the indicator draws it and
// OnControlTextColor colours the quality word by it. A drive that is busy or in a long write
// leaves the page as it was until a later tick.
bool g_bStatusPageActive = false;
CDialogStatusM07R* g_pStatusPage = nullptr;

namespace {

constexpr ui::S_COLOR kBlack{0, 0, 0};

}  // namespace

CDialogStatusM07R::CDialogStatusM07R(ui::IDialogControls& controls, ui::IPrompt& prompt,
                                     CSelectedDrive& drive, pages::IPageHost& host)
    : pages::CPageLogic(controls, prompt, host), m_drive(drive) {
    g_pStatusPage = this;
}

CDialogStatusM07R::~CDialogStatusM07R() {
    // A later page may have put itself here already; destroying the older one must not clear that
    // pointer.
    if (g_pStatusPage == this) {
        g_pStatusPage = nullptr;
    }
}

void CDialogStatusM07R::UpdateText(int id, std::string_view text) {
    // A text written again unchanged would only repaint the control once more each second.
    if (Controls().GetText(id) != text) {
        Controls().SetText(id, text);
    }
}

void CDialogStatusM07R::SetStringText(int id, std::uint32_t stringId) {
    UpdateText(id, resources::LoadStringText(stringId));
}

void CDialogStatusM07R::OnInitDialog() {
    Controls().SetText({IDC_STATUS_QUALITY_WORD, IDC_STATUS_ROW1_LABEL, IDC_STATUS_ROW1_VALUE,
                        IDC_STATUS_ROW5_LABEL, IDC_STATUS_ROW5_VALUE, IDC_STATUS_ROW3_LABEL,
                        IDC_STATUS_ROW3_VALUE, IDC_STATUS_ROW4_LABEL, IDC_STATUS_ROW4_VALUE,
                        IDC_STATUS_ROW2_LABEL, IDC_STATUS_ROW2_VALUE, IDC_STATUS_SPEED_LIMIT},
                       resources::LoadStringText(IDS_BLANK));
    pages::IPageHost& host = Host();
    // The timer is started here, but OnTimer returns at once until g_bStatusPageActive is set, so
    // its ticks send the drive nothing before then.
    host.SetTimer(kStatusTimerId, kStatusTimerPeriodMs);
    host.AddToolTip(IDC_STATUS_INDICATOR, resources::LoadStringText(IDS_TIP_INDICATOR));
    host.AddToolTip(IDC_STATUS_SECTOR_COUNT, resources::LoadStringText(IDS_TIP_SECTOR_COUNT));
    host.AddToolTip(IDC_STATUS_LAST_TIME, resources::LoadStringText(IDS_TIP_LAST_TIME));
    host.AddToolTip(IDC_STATUS_CLEAR, resources::LoadStringText(IDS_TIP_CLEAR));
    host.SetToolTipMaxWidth(kStatusToolTipMaxWidth);
    RefreshAmbrisaSupport();
}

bool CDialogStatusM07R::OnCommand(int id, int notification) {
    if (id == IDC_STATUS_CLEAR && notification == ui::BN_CLICKED) {
        OnClear();
        return true;
    }
    return false;
}

void CDialogStatusM07R::RefreshAmbrisaSupport() {
    const bool supported = IsRealTimeAmbrisaSupported(m_drive.Device());
    // Only the counter controls depend on this feature; the disc rows are left alone. The
    // indicator's label stays visible too and turns into the notice that the feature is missing.
    Controls().Show(
        {IDC_STATUS_SECTOR_COUNT_LABEL, IDC_STATUS_TIME_LABEL, IDC_STATUS_INDICATOR,
         IDC_STATUS_QUALITY_WORD, IDC_STATUS_SECTOR_COUNT, IDC_STATUS_LAST_TIME, IDC_STATUS_CLEAR},
        supported);
    SetStringText(IDC_STATUS_INDICATOR_LABEL,
                  supported ? IDS_ERROR_INDICATOR : IDS_NO_REAL_TIME_AMBRISA);
}

void CDialogStatusM07R::OnTimer(int timerId) {
    static_cast<void>(timerId);
    if (!g_bStatusPageActive) {
        return;
    }
    ScsiDevice& device = m_drive.Device();
    // A drive that went away is looked for here, once a tick.
    const CDriveClaim claim(device, EClaimPurpose::Reading);
    if (!claim) {
        return;  // another program is at work on the drive: the next tick tries again
    }
    if (claim.Returned()) {
        RefreshAmbrisaSupport();  // it may have left before the page could ask
    }
    // Reset first, so that a long write found below comes from this query and not from an earlier
    // command.
    device.lastStatus = DRV_NO_SENSE;
    const bool supported = IsRealTimeAmbrisaSupported(device);
    if (device.lastStatus == DRV_LONG_WRITE) {
        return;  // a writer is writing: vendor commands would only get in its way
    }
    if (supported) {
        AmbrisaCounters counters;
        ReadAmbrisaCounters(device, counters);
        // The clamp comes before the narrowing: a level of -1 becomes 0, where a bare cast to
        // eight bits would give 255. The word and its colour are both chosen from this clamped
        // level, so they agree.
        m_nLevel = static_cast<std::uint8_t>(
            std::clamp(ComputeQualityLevel(counters), 0, static_cast<int>(kMaxIndicatorLevel)));
        // The window's indicator takes the level from GetIndicatorLevel as it is redrawn.
        Host().RedrawControl(IDC_STATUS_INDICATOR);
        SetStringText(IDC_STATUS_QUALITY_WORD, QualityWordId(m_nLevel));
        // The count is unsigned on the wire: shown as such, never as a negative number.
        UpdateText(IDC_STATUS_SECTOR_COUNT, std::to_string(counters.transferredSectorCount));
        UpdateText(IDC_STATUS_LAST_TIME, FormatTimeCode(counters.lastSectorAddress));
    }
    // This runs without Real Time Ambrisa as well, and still under the claim, which lasts until
    // the tick returns.
    UpdateDiscInformation();
}

void CDialogStatusM07R::UpdateDiscInformation() {
    // The rows are written once their queries have answered, then the speed limit is asked.
    ScsiDevice& device = m_drive.Device();
    const S_DISC_INFORMATION info = ReadDiscRowsBeforeSpeedLimit(device);
    if (!info.discPresent) {
        SetStringText(IDC_STATUS_ROW1_LABEL, IDS_NO_DISC);
        for (int id : {IDC_STATUS_ROW1_VALUE, IDC_STATUS_ROW5_LABEL, IDC_STATUS_ROW5_VALUE,
                       IDC_STATUS_ROW3_LABEL, IDC_STATUS_ROW3_VALUE, IDC_STATUS_ROW4_LABEL,
                       IDC_STATUS_ROW4_VALUE, IDC_STATUS_ROW2_LABEL, IDC_STATUS_ROW2_VALUE,
                       IDC_STATUS_SPEED_LIMIT}) {
            // Blanked so that nothing of the previous disc stays on screen. The return below also
            // means that the speed limit is not asked without a disc.
            SetStringText(id, IDS_BLANK);
        }
        return;
    }
    SetStringText(IDC_STATUS_ROW1_LABEL, IDS_DISC_TYPE);
    UpdateText(IDC_STATUS_ROW1_VALUE, info.typeName);
    SetStringText(IDC_STATUS_ROW5_LABEL, IDS_DISC_STATUS);
    UpdateText(IDC_STATUS_ROW5_VALUE, info.statusText);
    SetStringText(IDC_STATUS_ROW3_LABEL, IDS_SESSION_COUNT);
    UpdateText(IDC_STATUS_ROW3_VALUE, info.sessions);
    SetStringText(IDC_STATUS_ROW4_LABEL, IDS_TRACK_COUNT);
    UpdateText(IDC_STATUS_ROW4_VALUE, info.tracks);
    SetStringText(IDC_STATUS_ROW2_LABEL, IDS_MID);
    // Drive bytes: shown escaped, so no control byte reaches the window.
    UpdateText(IDC_STATUS_ROW2_VALUE,
               platform::EscapeUnprintable(info.mediaIdentifier, platform::ETextOrigin::Drive));
    SetStringText(IDC_STATUS_SPEED_LIMIT,
                  ReadSpeedLimitNotice(device) ? IDS_SPEED_LIMIT : IDS_BLANK);
}

void CDialogStatusM07R::OnClear() {
    // If the claim fails, the click clears nothing. After a clear the texts are not touched here:
    // the new counts appear with the next tick that reads them.
    if (const CDriveClaim claim = m_drive.ClaimForChange()) {
        ClearAmbrisaCounters(m_drive.Device());
    }
}

std::optional<ui::S_COLOR> CDialogStatusM07R::OnControlTextColor(int id) {
    if (id == IDC_STATUS_QUALITY_WORD) {
        const std::uint32_t rgb = QualityWordColour(m_nLevel);
        // The colour is packed with red in the highest of three bytes: 0xFF8000 gives red 255,
        // green 128 and blue 0.
        return ui::S_COLOR{static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                           static_cast<std::uint8_t>(rgb & 0xFF)};
    }
    return kBlack;
}
