// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the "Check audio CD" dialog shows while a check runs, decoded from the engine's messages
// without any window: the step line, the remaining time, the percent measured and the outcome.
// The dialog and the terminal both show this state, each in its own way.
#include <cstdint>
#include <optional>
#include <string>

#include "cdcheck/engine/CdCheckMessages.h"

class CInspectionProgress {
public:
    // The line starts as the request to insert the disc.
    CInspectionProgress();

    // Applies one engine message; false for a message that changes nothing shown here (the
    // picture's repaint, unknown ones).
    bool Apply(int message, std::intptr_t wParam, std::intptr_t lParam);
    // Ends the check with code (also without an end message: the worker could not start). The
    // line then holds the outcome.
    void End(std::intptr_t code);

    // The step ("Insert audio CD.", the track line, ...) and after the end the outcome.
    const std::string& Line() const { return m_line; }
    // The remaining time; empty until the first estimate.
    const std::string& Time() const { return m_time; }
    // The percent measured, as the engine sent it.
    std::intptr_t Percent() const { return m_nPercent; }
    bool HasEnded() const { return m_endCode.has_value(); }
    // Only an end with kInspectionEndFinished is a finished check; any unknown code counts as
    // cancelled.
    bool IsFinished() const { return m_endCode == kInspectionEndFinished; }
    std::optional<std::intptr_t> EndCode() const { return m_endCode; }

private:
    std::string m_line;
    std::string m_time;
    std::intptr_t m_nPercent = 0;
    std::optional<std::intptr_t> m_endCode;
};
