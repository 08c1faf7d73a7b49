#include "cdcheck/terminal/CdCheckTerminal.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "cdcheck/progress/CdCheckProgress.h"
#include "cdcheck/report/CdCheckReport.h"
#include "resources/strings/StringTable.h"

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};
constexpr int kBarWidth = 20;
constexpr std::intptr_t kPlainProgressStep = 10;

constexpr std::string_view kClearLine = "\r\x1b[2K";
constexpr std::string_view kResetColour = "\x1b[0m";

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

std::string ColourStart(const ui::S_COLOR& colour) {
    // Black is the terminal's own text colour: it would vanish on a dark background.
    if (colour == ui::S_COLOR{}) {
        return {};
    }
    return "\x1b[1;38;2;" + std::to_string(colour.red) + ";" + std::to_string(colour.green) + ";" +
           std::to_string(colour.blue) + "m";
}

// What the progress dialog would show, drawn on a terminal: one line updated in place, or
// (not updating) a line per step, the first estimate and every tenth percent.
class CProgressView {
public:
    CProgressView(std::ostream& out, bool updating) : m_out(out), m_bUpdating(updating) {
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
        const int filled = static_cast<int>(percent * kBarWidth / 100);
        m_out << kClearLine << m_progress.Line() << "  [" << std::string(filled, '#')
              << std::string(kBarWidth - filled, '.') << "] " << percent << "%";
        if (!m_progress.Time().empty()) {
            m_out << "  " << m_progress.Time();
        }
        m_out << std::flush;
    }

    std::ostream& m_out;
    bool m_bUpdating;
    CInspectionProgress m_progress;
    std::intptr_t m_nPrintedPercent = 0;
};

void PrintReport(const CInspectionResult& result, bool colour, std::ostream& out) {
    for (const ui::S_TEXT_RUN& piece : BuildInspectionReport(result)) {
        const std::string text = TerminalText(piece.text);
        const std::string start = colour && piece.color ? ColourStart(*piece.color) : "";
        out << start << text << (start.empty() ? "" : kResetColour);
    }
    out << std::flush;
}

bool SavePicture(const CInspectionResult& result, const std::filesystem::path& path) {
    QImage picture;
    DrawInspectionGraph(picture, result, false);
    return picture.save(QString::fromStdString(path.string()), "PNG");
}

}  // namespace

int RunTerminalCdCheck(const S_TERMINAL_CDCHECK_OPTIONS& options, std::ostream& out,
                       std::ostream& err) {
    auto queue = std::make_shared<CInspectionMessageQueue>();
    auto context = std::make_shared<S_INSPECTION_CONTEXT>();
    context->window = queue;
    context->m_nMode = options.quick ? kInspectionQuick : kInspectionFull;
    {
        const std::lock_guard lock(context->m_lock);
        CInspectionResult& result = GetInspectionResult();
        result.Reset();
        DrawInspectionGraph(context->m_dcGraph, result, false);
    }

    CProgressView view(out, options.colour);
    std::unique_ptr<CInspectionWorker> worker = CInspectionWorker::Start(context);
    if (worker == nullptr) {
        view.End(kInspectionEndNotAvailable);
        err << "cdcheck: the check could not be started (no thread)\n";
        return kCdCheckExitNotAvailable;
    }

    while (!view.Progress().HasEnded()) {
        if (options.cancel != nullptr && options.cancel->load()) {
            context->m_bCancel.store(1);
        }
        if (const std::optional<S_INSPECTION_MESSAGE> message = queue->WaitPop(kPollInterval)) {
            view.Handle(*message);
        }
    }
    // The end message is the worker's last action, so this wait is short.
    if (!worker->WaitFor(kThreadEndTimeout)) {
        err << "cdcheck: the check did not end in time\n";
    }
    view.ShowOutcome();

    if (view.Progress().EndCode() == kInspectionEndNotAvailable) {
        return kCdCheckExitNotAvailable;
    }
    int exitCode = view.Progress().IsFinished() ? kCdCheckExitFinished : kCdCheckExitCancelled;

    const std::lock_guard lock(context->m_lock);
    const CInspectionResult& result = GetInspectionResult();
    if (exitCode == kCdCheckExitFinished) {
        PrintReport(result, options.colour, out);
    }
    if (options.imagePath && !SavePicture(result, *options.imagePath)) {
        err << "cdcheck: cannot write the picture to " << options.imagePath->string() << '\n';
        if (exitCode == kCdCheckExitFinished) {
            exitCode = kCdCheckExitImageFailed;
        }
    }
    return exitCode;
}
