// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/progress/CdCheckProgress.h"

#include "cdcheck/report/CdCheckReport.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

namespace {}  // namespace

// Only the line needs a start value: the time stays empty, the percent 0 and the end code unset,
// so HasEnded is false until End runs.
CInspectionProgress::CInspectionProgress() : m_line(resources::LoadString(IDS_INSPECTION_INSERT)) {}

bool CInspectionProgress::Apply(int message, std::intptr_t wParam, std::intptr_t lParam) {
    switch (message) {
        case WM_INSPECTION_TRACK:
            if (wParam == 0) {
                m_line = resources::LoadString(IDS_INSPECTION_READING);
            } else {
                // The low byte holds the track and the next byte the last one: lParam 0x0C03 reads
                // as track 3 of 12.
                const long long track = lParam & 0xFF;
                const long long lastTrack = (lParam >> 8) & 0xFF;
                m_line = FormatIntegers(resources::LoadStringText(IDS_INSPECTION_TRACK),
                                        {track, lastTrack});
            }
            return true;
        case WM_INSPECTION_TIME: {
            const long long seconds = wParam;
            // Whole minutes, then the seconds left over: 125 becomes 2 and 5.
            m_time = FormatIntegers(resources::LoadStringText(IDS_INSPECTION_REMAINING),
                                    {seconds / 60, seconds % 60});
            return true;
        }
        case WM_INSPECTION_PROGRESS:
            m_nPercent = wParam;
            return true;
        case WM_INSPECTION_END:
            End(wParam);
            return true;
        default:
            return false;
    }
}

// Apply comes here for an end message. The time and percent keep their last values; a second call
// replaces both code and line.
void CInspectionProgress::End(std::intptr_t code) {
    m_endCode = code;
    // Preset, so a code matched by neither test below reads as cancelled.
    std::uint32_t textId = IDS_INSPECTION_CANCELED;
    if (code == kInspectionEndFinished) {
        textId = IDS_INSPECTION_FINISHED;
    } else if (code == kInspectionEndNotAvailable) {
        textId = IDS_INSPECTION_UNAVAILABLE;
    }
    m_line = resources::LoadString(textId);
}
