// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/terminal/CdCheckTerminal.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "cdcheck/progress/CdCheckProgress.h"
#include "cdcheck/report/CdCheckReport.h"
#include "drive/ScsiDevice.h"
#include "platform/image/PngCodec.h"
#include "resources/strings/StringTable.h"

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};
constexpr std::intptr_t kPlainProgressStep = 10;
// The bar's width between its brackets: as wide as the line leaves, within these bounds.
constexpr int kMinBarWidth = 10;
constexpr int kMaxBarWidth = 40;
constexpr int kAssumedColumns = 80;

constexpr std::string_view kClearLine = "\r\x1b[2K";

// Terminal lines end with a line feed only.
std::string TerminalText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '\r') {
            result += c;
        }
    }
    return result;
}

std::string ColourStart(const ui::S_COLOR& colour, platform::ColourDepth depth) {
    // Black is the terminal's own text colour: it would vanish on a dark background.
    if (colour == ui::S_COLOR{}) {
        return {};
    }
    return platform::ColourStart(colour.red, colour.green, colour.blue, depth);
}

}  // namespace

// The step goes last, so "Track No. 3 / 12" keeps its total while it fits.
std::string TerminalProgressLine(std::string_view step, std::intptr_t percent,
                                 std::string_view time, int columns) {
    const int room = std::max(columns, 1) - 1;
    // Appended piece by piece: GCC 12 takes a literal + std::string for an overlapping copy
    // (-Wrestrict).
    std::string number = " ";
    number += std::to_string(percent);
    number += '%';
    const int stepColumns = platform::TextColumns(step);
    const int numberColumns = platform::TextColumns(number);
    const int timeColumns = time.empty() ? 0 : 2 + platform::TextColumns(time);
    constexpr int kBarFrame = 4;  // "  [" and "]"
    const int withBar = stepColumns + kBarFrame + kMinBarWidth + numberColumns;
    std::string line(step);
    if (withBar <= room) {
        const bool withTime = !time.empty() && withBar + timeColumns <= room;
        const int bar = std::clamp(room - (withBar - kMinBarWidth) - (withTime ? timeColumns : 0),
                                   kMinBarWidth, kMaxBarWidth);
        const int filled = static_cast<int>(percent * bar / 100);
        line += "  [";
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(bar - filled), '.');
        line += ']';
        line += number;
        if (withTime) {
            line += "  ";
            line += time;
        }
        return std::string(platform::FitColumns(line, room));
    }
    if (stepColumns + numberColumns <= room) {
        return line + number;
    }
    return std::string(platform::FitColumns(step, room));
}

namespace {

// What the progress dialog would show, drawn on a terminal: one line updated in place, or
// (not updating) a line per step, the first estimate and every tenth percent.
class CProgressView {
public:
    CProgressView(std::ostream& out, bool updating, std::function<int()> columns)
        : m_out(out), m_bUpdating(updating), m_columns(std::move(columns)) {
        ShowLine();
    }

    const CInspectionProgress& Progress() const { return m_progress; }

    void Handle(const S_INSPECTION_MESSAGE& message) {
        const bool hadTime = !m_progress.Time().empty();
        if (!m_progress.Apply(message.message, message.wParam, message.lParam)) {
            return;
        }
        switch (message.message) {
            case WM_INSPECTION_TRACK:
                ShowLine();
                break;
            case WM_INSPECTION_TIME:
                if (m_bUpdating) {
                    Draw();
                } else if (!hadTime) {
                    m_out << m_progress.Time() << '\n' << std::flush;
                }
                break;
            case WM_INSPECTION_PROGRESS:
                if (m_bUpdating) {
                    Draw();
                } else if (m_progress.Percent() / kPlainProgressStep >
                           m_nPrintedPercent / kPlainProgressStep) {
                    m_nPrintedPercent = m_progress.Percent();
                    m_out << "  " << m_nPrintedPercent << "% " << m_progress.Time() << '\n'
                          << std::flush;
                }
                break;
            default:  // the outcome is shown once the worker has ended
                break;
        }
    }

    // Ends without an end message (the worker could not start).
    void End(InspectionEndCode code) {
        m_progress.End(code);
        ShowOutcome();
    }

    // The outcome replaces the progress line.
    void ShowOutcome() {
        if (m_bUpdating) {
            m_out << kClearLine;
        }
        m_out << m_progress.Line() << '\n' << std::flush;
    }

private:
    void ShowLine() {
        if (m_bUpdating) {
            Draw();
        } else {
            m_out << m_progress.Line() << '\n' << std::flush;
        }
    }

    void Draw() {
        const std::intptr_t percent = std::clamp<std::intptr_t>(m_progress.Percent(), 0, 100);
        const int columns = m_columns ? m_columns() : 0;
        m_out << kClearLine
              << TerminalProgressLine(m_progress.Line(), percent, m_progress.Time(),
                                      columns > 0 ? columns : kAssumedColumns)
              << std::flush;
    }

    std::ostream& m_out;
    bool m_bUpdating;
    std::function<int()> m_columns;
    CInspectionProgress m_progress;
    std::intptr_t m_nPrintedPercent = 0;
};

// The report; a coloured piece ends its colour before any line break in it, so no colour
// runs on past the end of a line.
void PrintReport(const CInspectionResult& result, platform::ColourDepth depth, std::ostream& out) {
    for (const ui::S_TEXT_RUN& piece : BuildInspectionReport(result)) {
        const std::string text = TerminalText(piece.text);
        const std::string start = piece.color ? ColourStart(*piece.color, depth) : "";
        if (start.empty()) {
            out << text;
            continue;
        }
        std::size_t begin = 0;
        while (begin < text.size()) {
            const std::size_t end = text.find('\n', begin);
            const std::string_view part =
                std::string_view(text).substr(begin, end == std::string::npos ? end : end - begin);
            if (!part.empty()) {
                out << start << part << platform::kColourReset;
            }
            if (end == std::string::npos) {
                break;
            }
            out << '\n';
            begin = end + 1;
        }
    }
    out << std::flush;
}

bool SavePicture(const CInspectionResult& result, const std::filesystem::path& path,
                 std::string& error) {
    platform::CPixelBuffer picture;
    DrawInspectionGraph(picture, result, false);
    return platform::WritePngFile(path, picture, error);
}

}  // namespace

S_TERMINAL_CDCHECK_RESULT RunTerminalCdCheck(const S_TERMINAL_CDCHECK_OPTIONS& options,
                                             std::shared_ptr<ScsiDevice> device, CDriveClaim claim,
                                             std::ostream& out, std::ostream& err) {
    auto queue = std::make_shared<CInspectionMessageQueue>();
    auto context = std::make_shared<S_INSPECTION_CONTEXT>();
    context->window = queue;
    context->m_nMode = options.quick ? kInspectionQuick : kInspectionFull;
    GetInspectionResult().Reset();
    BeginInspectionRun(*context, std::move(device),
                       std::make_unique<CDriveClaim>(std::move(claim)));
    {
        const std::lock_guard lock(context->m_lock);
        DrawInspectionGraph(context->m_dcGraph, context->m_result, false);
    }

    CProgressView view(out, options.style.isTerminal, options.columns);
    std::unique_ptr<CInspectionWorker> worker = CInspectionWorker::Start(context);
    if (worker == nullptr) {
        view.End(kInspectionEndNotAvailable);
        return {kCdCheckExitNotAvailable, "the check could not be started (no thread)"};
    }

    while (!view.Progress().HasEnded()) {
        // Output nobody can read any more (a closed pipe, a terminal that hung up) ends the
        // check as Cancel does, so the drive is given back: the tray free, the measurement ended.
        if ((options.cancel != nullptr && options.cancel->load()) || !out) {
            context->m_bCancel.store(1);
        }
        if (const std::optional<S_INSPECTION_MESSAGE> message = queue->WaitPop(kPollInterval)) {
            view.Handle(*message);
        }
    }
    // The end message is the worker's last action, so this wait is short.
    const bool workerEnded = worker->WaitFor(kThreadEndTimeout);
    if (workerEnded) {
        HandBackInspectionRun(*context);
    } else {
        err << "cdcheck: the check's worker did not end within "
            << std::chrono::duration_cast<std::chrono::seconds>(kThreadEndTimeout).count()
            << " seconds\n";
    }
    view.ShowOutcome();

    if (view.Progress().EndCode() == kInspectionEndNotAvailable) {
        // Read once the worker has ended: the run's session is the worker's until then.
        if (workerEnded && IsDriveGone(*context->m_pDevice)) {
            return {kCdCheckExitNotAvailable,
                    "the disc is not available: the drive went away during the check"};
        }
        return {kCdCheckExitNotAvailable,
                "the disc is not available: no audio CD is in the drive, or it has a data or "
                "four-channel track, or it is a recordable disc"};
    }
    S_TERMINAL_CDCHECK_RESULT outcome;
    if (!view.Progress().IsFinished()) {
        outcome = {kCdCheckExitCancelled, "the check was cancelled"};
    }

    const CInspectionResult& result = GetInspectionResult();
    if (outcome.exitCode == kCdCheckExitFinished && options.report) {
        PrintReport(result, options.style.colour, out);
    }
    std::string error;
    if (options.imagePath && !SavePicture(result, *options.imagePath, error)) {
        const std::string problem =
            "cannot write the picture to " + options.imagePath->string() + ": " + error;
        if (outcome.exitCode == kCdCheckExitFinished) {
            outcome = {kCdCheckExitImageFailed, problem};
        } else {
            err << "cdcheck: " << problem << '\n';
        }
    }
    return outcome;
}
