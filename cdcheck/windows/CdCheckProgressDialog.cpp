#include "cdcheck/windows/CdCheckProgressDialog.h"

#include <QPainter>

#include <mutex>
#include <utility>

#include "cdcheck/model/CdCheckGraph.h"
#include "cdcheck/report/CdCheckReport.h"
#include "cdcheck/model/CdCheckResult.h"
#include "resources/dialogs/DialogTemplates.h"
#include "resources/strings/StringTable.h"

namespace {

std::string LoadText(std::uint32_t id) {
    return std::string(resources::LoadStringText(id));
}

// Delivers the engine's messages as events to the dialog. Posting never waits, works from any
// thread and does nothing once the dialog is gone.
class CDialogMessageSink final : public IInspectionMessageSink {
public:
    explicit CDialogMessageSink(ui::CMessagePoster poster) : m_poster(std::move(poster)) {}
    void Post(int message, std::intptr_t wParam, std::intptr_t lParam) override {
        m_poster.Post(message, wParam, lParam);
    }

private:
    ui::CMessagePoster m_poster;
};

class CWorkerHandle final : public IInspectionWorkerHandle {
public:
    explicit CWorkerHandle(std::unique_ptr<CInspectionWorker> worker)
        : m_pWorker(std::move(worker)) {}
    bool WaitFor(std::chrono::milliseconds timeout) override { return m_pWorker->WaitFor(timeout); }

private:
    std::unique_ptr<CInspectionWorker> m_pWorker;
};

}  // namespace

std::unique_ptr<IInspectionWorkerHandle> StartInspectionWorker(
    std::shared_ptr<S_INSPECTION_CONTEXT> context) {
    std::unique_ptr<CInspectionWorker> worker = CInspectionWorker::Start(std::move(context));
    if (!worker) {
        return nullptr;
    }
    return std::make_unique<CWorkerHandle>(std::move(worker));
}

CDialogInspectionInp::CDialogInspectionInp(InspectionWorkerStarter startWorker,
                                           std::optional<ui::DialogLanguage> language)
    : ui::CDialogPage(resources::IDD_CDCHECK_PROGRESS, language),
      m_startWorker(std::move(startWorker)),
      m_pContext(std::make_shared<S_INSPECTION_CONTEXT>()) {}

// A worker that has not ended keeps the context; its messages find no dialog any more.
CDialogInspectionInp::~CDialogInspectionInp() = default;

bool CDialogInspectionInp::OnInitDialog() {
    ui::IDialogControls& controls = Controls();
    controls.SetText(IDC_INSPECTION_MESSAGE, LoadText(IDS_INSPECTION_INSERT));
    controls.SetText(IDC_INSPECTION_BUTTON, LoadText(IDS_INSPECTION_CANCEL));
    controls.SetText(IDC_INSPECTION_TIME, LoadText(IDS_INSPECTION_EMPTY));

    {
        // The page reset the result just before: this is the bare disc.
        const std::lock_guard lock(m_pContext->m_lock);
        DrawInspectionGraph(m_pContext->m_dcGraph, GetInspectionResult(), false);
    }
    const QImage& picture = GetDiscPicture();
    m_nPictureWidth = picture.width();
    m_nPictureHeight = picture.height();
    // The frame is as large as the picture, as with the fonts the template was drawn for.
    if (QWidget* frame = GetDlgItem(IDC_INSPECTION_PICTURE)) {
        frame->resize(m_nPictureWidth, m_nPictureHeight);
    }

    m_bFinished = false;
    m_pContext->m_bCancel.store(0);
    m_pContext->window = std::make_shared<CDialogMessageSink>(GetMessagePoster());
    if (m_startWorker) {
        m_pWorker = m_startWorker(m_pContext);
    }
    return true;
}

bool CDialogInspectionInp::OnCommand(int id, int notification) {
    if (id != IDC_INSPECTION_BUTTON || notification != ui::BN_CLICKED) {
        return false;
    }
    Controls().Enable(IDC_INSPECTION_BUTTON, false);
    RedrawControl(IDC_INSPECTION_BUTTON);
    CloseDialog();
    return true;
}

bool CDialogInspectionInp::OnCancel() {
    CloseDialog();
    return true;
}

void CDialogInspectionInp::CloseDialog() {
    if (m_pWorker) {
        m_pContext->m_bCancel.store(1);
        // After WM_INSPECTION_END the worker has ended or is about to: this returns at once.
        // A worker that does not end in time keeps its share of the context.
        m_pWorker->WaitFor(kWorkerWait);
    }
    EndDialog(m_bFinished ? ui::IDOK : ui::IDCANCEL);
}

void CDialogInspectionInp::OnPaintControl(int id, QPainter& painter) {
    if (id != IDC_INSPECTION_PICTURE) {
        return;
    }
    const std::lock_guard lock(m_pContext->m_lock);
    const QImage& graph = m_pContext->m_dcGraph;
    if (!graph.isNull()) {
        painter.drawImage(QPoint(0, 0), graph, QRect(0, 0, m_nPictureWidth, m_nPictureHeight));
    }
}

void CDialogInspectionInp::OnUserMessage(int message, std::intptr_t wParam, std::intptr_t lParam) {
    switch (message) {
        case WM_INSPECTION_PAINT:
            if (QWidget* picture = GetDlgItem(IDC_INSPECTION_PICTURE)) {
                picture->update();  // frames arriving faster than the screen merge into one
            }
            break;
        case WM_INSPECTION_TRACK:
            OnInspectionTrack(wParam, lParam);
            break;
        case WM_INSPECTION_TIME:
            OnInspectionTime(wParam);
            break;
        case WM_INSPECTION_PROGRESS:
            Controls().SetPosition(IDC_INSPECTION_PROGRESS, static_cast<int>(wParam));
            break;
        case WM_INSPECTION_END:
            OnInspectionEnd(wParam);
            break;
        default:
            break;
    }
}

void CDialogInspectionInp::OnInspectionTrack(std::intptr_t wParam, std::intptr_t lParam) {
    if (wParam == 0) {
        Controls().SetText(IDC_INSPECTION_MESSAGE, LoadText(IDS_INSPECTION_READING));
        return;
    }
    const long long track = lParam & 0xFF;
    const long long lastTrack = (lParam >> 8) & 0xFF;
    Controls().SetText(
        IDC_INSPECTION_MESSAGE,
        FormatIntegers(resources::LoadStringText(IDS_INSPECTION_TRACK), {track, lastTrack}));
}

void CDialogInspectionInp::OnInspectionTime(std::intptr_t seconds) {
    const long long value = seconds;
    Controls().SetText(IDC_INSPECTION_TIME,
                       FormatIntegers(resources::LoadStringText(IDS_INSPECTION_REMAINING),
                                      {value / 60, value % 60}));
}

void CDialogInspectionInp::OnInspectionEnd(std::intptr_t code) {
    ui::IDialogControls& controls = Controls();
    std::uint32_t textId = IDS_INSPECTION_CANCELED;
    if (code == 0) {
        textId = IDS_INSPECTION_FINISHED;
        m_bFinished = true;
    } else if (code == 1) {
        textId = IDS_INSPECTION_UNAVAILABLE;
    }
    controls.SetText(IDC_INSPECTION_MESSAGE, LoadText(textId));
    controls.SetText(IDC_INSPECTION_BUTTON, LoadText(IDS_INSPECTION_OK));
    controls.SetText(IDC_INSPECTION_TIME, LoadText(IDS_INSPECTION_EMPTY));
    controls.SetPosition(IDC_INSPECTION_PROGRESS, 100);
    update();
}
