#include "cdcheck/terminal/CdCheckTerminal.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "cdcheck/report/CdCheckReport.h"
#include "resources/strings/StringTable.h"

namespace {

// String ids of the progress texts.
constexpr std::uint32_t IDS_INSERT_DISC = 155;
constexpr std::uint32_t IDS_READING_DISC = 156;
constexpr std::uint32_t IDS_TRACK_NUMBER = 124;  // "Track No. %d / %d"
constexpr std::uint32_t IDS_REMAINING = 157;     // "(Remaining time %02d:%02d ...)"
constexpr std::uint32_t IDS_FINISHED = 123;
constexpr std::uint32_t IDS_NOT_AVAILABLE = 159;
constexpr std::uint32_t IDS_CANCELLED = 158;

constexpr std::chrono::milliseconds kPollInterval{100};
constexpr int kBarWidth = 20;
constexpr std::intptr_t kPlainProgressStep = 10;

constexpr std::string_view kClearLine = "\r\x1b[2K";
constexpr std::string_view kResetColour = "\x1b[0m";

std::string Text(std::uint32_t id) {
    return std::string(resources::LoadStringText(id));
}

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

// What the progress dialog would show, drawn on a terminal.
class CProgressView {
public:
    CProgressView(std::ostream& out, bool updating) : m_out(out), m_bUpdating(updating) {}

    void Handle(const S_INSPECTION_MESSAGE& message) {
        switch (message.message) {
            case WM_INSPECTION_TRACK:
                SetLine(message.wParam != 0
                            ? FormatIntegers(resources::LoadStringText(IDS_TRACK_NUMBER),
                                             {message.lParam & 0xFF, (message.lParam >> 8) & 0xFF})
                            : Text(IDS_READING_DISC));
                break;
            case WM_INSPECTION_TIME: {
                const bool first = m_time.empty();
                m_time = FormatIntegers(resources::LoadStringText(IDS_REMAINING),
                                        {message.wParam / 60, message.wParam % 60});
                if (m_bUpdating) {
                    Draw();
                } else if (first) {
                    m_out << m_time << '\n' << std::flush;
                }
                break;
            }
            case WM_INSPECTION_PROGRESS:
                if (m_bUpdating) {
                    m_nPercent = message.wParam;
                    Draw();
                } else if (message.wParam / kPlainProgressStep > m_nPercent / kPlainProgressStep) {
                    m_nPercent = message.wParam;
                    m_out << "  " << m_nPercent << "% " << m_time << '\n' << std::flush;
                }
                break;
            default:
                break;
        }
    }

    void SetLine(std::string line) {
        m_line = std::move(line);
        if (m_bUpdating) {
            Draw();
        } else {
            m_out << m_line << '\n' << std::flush;
        }
    }

    // The outcome replaces the progress line.
    void Finish(std::string outcome) {
        if (m_bUpdating) {
            m_out << kClearLine;
        }
        m_out << outcome << '\n' << std::flush;
    }

private:
    void Draw() {
        const std::intptr_t percent = std::clamp<std::intptr_t>(m_nPercent, 0, 100);
        const int filled = static_cast<int>(percent * kBarWidth / 100);
        m_out << kClearLine << m_line << "  [" << std::string(filled, '#')
              << std::string(kBarWidth - filled, '.') << "] " << percent << "%";
        if (!m_time.empty()) {
            m_out << "  " << m_time;
        }
        m_out << std::flush;
    }

    std::ostream& m_out;
    bool m_bUpdating;
    std::string m_line;
    std::string m_time;
    std::intptr_t m_nPercent = 0;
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
    context->m_nMode = options.quick ? INSPECTION_QUICK : INSPECTION_FULL;
    {
        const std::lock_guard lock(context->m_lock);
        CInspectionResult& result = GetInspectionResult();
        result.Reset();
        DrawInspectionGraph(context->m_dcGraph, result, false);
    }

    CProgressView view(out, options.colour);
    view.SetLine(Text(IDS_INSERT_DISC));
    std::unique_ptr<CInspectionWorker> worker = CInspectionWorker::Start(context);
    if (worker == nullptr) {
        view.Finish(Text(IDS_NOT_AVAILABLE));
        err << "cdcheck: the check could not be started (no thread)\n";
        return CDCHECK_EXIT_NOT_AVAILABLE;
    }

    std::intptr_t endCode = -1;
    while (endCode < 0) {
        if (options.cancel != nullptr && options.cancel->load()) {
            context->m_bCancel.store(1);
        }
        const std::optional<S_INSPECTION_MESSAGE> message = queue->WaitPop(kPollInterval);
        if (!message) {
            continue;
        }
        if (message->message == WM_INSPECTION_END) {
            endCode = message->wParam;
        } else {
            view.Handle(*message);
        }
    }
    // The end message is the worker's last action, so this wait is short.
    if (!worker->WaitFor(kThreadEndTimeout)) {
        err << "cdcheck: the check did not end in time\n";
    }

    int exitCode = CDCHECK_EXIT_CANCELLED;
    if (endCode == 0) {
        view.Finish(Text(IDS_FINISHED));
        exitCode = CDCHECK_EXIT_FINISHED;
    } else if (endCode == 1) {
        view.Finish(Text(IDS_NOT_AVAILABLE));
        return CDCHECK_EXIT_NOT_AVAILABLE;
    } else {
        view.Finish(Text(IDS_CANCELLED));
    }

    const std::lock_guard lock(context->m_lock);
    const CInspectionResult& result = GetInspectionResult();
    if (exitCode == CDCHECK_EXIT_FINISHED) {
        PrintReport(result, options.colour, out);
    }
    if (options.imagePath && !SavePicture(result, *options.imagePath)) {
        err << "cdcheck: cannot write the picture to " << options.imagePath->string() << '\n';
        if (exitCode == CDCHECK_EXIT_FINISHED) {
            exitCode = CDCHECK_EXIT_IMAGE_FAILED;
        }
    }
    return exitCode;
}
