// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/windows/CdCheckProgressDialog.h"

#include <QPainter>

#include <mutex>
#include <utility>

#include "cdcheck/model/CdCheckGraph.h"
#include "cdcheck/model/CdCheckResult.h"
#include "cdcheck/report/CdCheckReport.h"
#include "cdcheck/windows/CdCheckPicturePainter.h"
#include "cdcheck/windows/CdCheckWindowLook.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

namespace {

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
                                           std::optional<platform::UiLanguage> language)
    : ui::CDialogPage(IDD_CDCHECK_PROGRESS, language),
      m_startWorker(std::move(startWorker)),
      m_pContext(std::make_shared<S_INSPECTION_CONTEXT>()) {}

// A worker that has not ended keeps the context; its messages find no dialog any more.
CDialogInspectionInp::~CDialogInspectionInp() = default;

bool CDialogInspectionInp::OnInitDialog() {
    ui::IDialogControls& controls = Controls();
    m_progress = CInspectionProgress();
    controls.SetText(IDC_INSPECTION_MESSAGE, m_progress.Line());
    controls.SetText(IDC_INSPECTION_BUTTON, resources::LoadString(IDS_INSPECTION_CANCEL));
    controls.SetText(IDC_INSPECTION_TIME, resources::LoadString(IDS_BLANK));

    {
        // The run starts from an empty result: this is the bare disc.
        const std::lock_guard lock(m_pContext->m_lock);
        DrawInspectionGraph(m_pContext->m_dcGraph, m_pContext->m_result, false);
    }
    const platform::CPixelBuffer& picture = GetDiscPicture();
    m_nPictureWidth = picture.Width();
    m_nPictureHeight = picture.Height();
    SizeControlToPicture(IDC_INSPECTION_PICTURE, QSize(m_nPictureWidth, m_nPictureHeight));
    PrepareDiscPicture(QtControls(), IDC_INSPECTION_PICTURE);
    // The bar has no label beside it: it reads as the dialog's caption, "Check audio CD".
    if (QWidget* bar = QtControls().GetWidget(IDC_INSPECTION_PROGRESS)) {
        bar->setAccessibleName(windowTitle());
    }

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
        // A worker that does not end in time keeps its share of the context, and its run: the
        // program gets neither its result nor its table back.
        m_bWorkerEnded = m_pWorker->WaitFor(kWorkerWait);
        if (m_bWorkerEnded) {
            HandBackInspectionRun(*m_pContext);
        }
    }
    EndDialog(m_progress.IsFinished() ? ui::IDOK : ui::IDCANCEL);
}

void CDialogInspectionInp::OnPaintControl(int id, QPainter& painter) {
    if (id != IDC_INSPECTION_PICTURE) {
        return;
    }
    const std::lock_guard lock(m_pContext->m_lock);
    // The marker turns while the animation runs: from its first frame until it is told to stop.
    const bool bMarker = m_bAnimationSeen && m_pContext->m_bStopAnimation.load() == 0;
    PaintInspectionPicture(painter, m_pContext->m_dcGraph, m_pContext->m_result, bMarker);
}

void CDialogInspectionInp::OnUserMessage(int message, std::intptr_t wParam, std::intptr_t lParam) {
    if (message == WM_INSPECTION_PAINT) {
        m_bAnimationSeen = true;  // only the animation asks for these repaints
        if (QWidget* picture = QtControls().GetWidget(IDC_INSPECTION_PICTURE)) {
            picture->update();  // frames arriving faster than the screen merge into one
        }
        return;
    }
    if (!m_progress.Apply(message, wParam, lParam)) {
        return;
    }
    switch (message) {
        case WM_INSPECTION_TRACK:
            Controls().SetText(IDC_INSPECTION_MESSAGE, m_progress.Line());
            break;
        case WM_INSPECTION_TIME:
            Controls().SetText(IDC_INSPECTION_TIME, m_progress.Time());
            break;
        case WM_INSPECTION_PROGRESS:
            Controls().SetPosition(IDC_INSPECTION_PROGRESS, static_cast<int>(m_progress.Percent()));
            break;
        case WM_INSPECTION_END:
            OnInspectionEnd();
            break;
        default:
            break;
    }
}

void CDialogInspectionInp::OnInspectionEnd() {
    ui::IDialogControls& controls = Controls();
    controls.SetText(IDC_INSPECTION_MESSAGE, m_progress.Line());
    controls.SetText(IDC_INSPECTION_BUTTON, resources::LoadString(IDS_INSPECTION_OK));
    controls.SetText(IDC_INSPECTION_TIME, resources::LoadString(IDS_BLANK));
    controls.SetPosition(IDC_INSPECTION_PROGRESS, 100);
    update();
}
