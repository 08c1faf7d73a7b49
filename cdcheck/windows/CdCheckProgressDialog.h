// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The modal "Check audio CD" dialog (template 142): it owns the engine context of one check,
// starts the worker when it opens, shows the animated result picture and what
// CInspectionProgress decodes from the worker's messages, and lets the user cancel. It ends with
// IDOK when the worker reported a finished check, else with IDCANCEL.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/progress/CdCheckProgress.h"
#include "platform/ui/DialogPage.h"

// The running worker as the dialog sees it.
class IInspectionWorkerHandle {
public:
    virtual ~IInspectionWorkerHandle() = default;
    // Waits up to timeout for the worker to end; true once it has ended.
    virtual bool WaitFor(std::chrono::milliseconds timeout) = 0;
};

// Starts the worker of a check on context; nullptr when no thread could be started.
using InspectionWorkerStarter = std::function<std::unique_ptr<IInspectionWorkerHandle>(
    std::shared_ptr<S_INSPECTION_CONTEXT> context)>;

// The program's starter: InspectionThreadProc on a thread of its own (CInspectionWorker).
std::unique_ptr<IInspectionWorkerHandle> StartInspectionWorker(
    std::shared_ptr<S_INSPECTION_CONTEXT> context);

class CDialogInspectionInp : public ui::CDialogPage {
public:
    // How long closing waits for the worker before the dialog ends anyway.
    static constexpr std::chrono::milliseconds kWorkerWait{30000};

    explicit CDialogInspectionInp(InspectionWorkerStarter startWorker = StartInspectionWorker,
                                  std::optional<platform::UiLanguage> language = std::nullopt);
    ~CDialogInspectionInp() override;

    // The mode of the check; set it before DoModal.
    void SetMode(InspectionMode mode) { m_pContext->m_nMode = mode; }
    // The drive the check runs on, claimed for the run; set it before DoModal.
    void SetDrive(std::shared_ptr<ScsiDevice> device, std::unique_ptr<CDriveClaim> claim) {
        BeginInspectionRun(*m_pContext, std::move(device), std::move(claim));
    }
    InspectionMode GetMode() const { return m_pContext->m_nMode; }
    // The engine context. It is shared with the worker, so it outlives the dialog for as long
    // as a worker that did not end in time still uses it.
    const std::shared_ptr<S_INSPECTION_CONTEXT>& Context() const { return m_pContext; }
    // True once the worker reported a finished check.
    bool IsFinished() const { return m_progress.IsFinished(); }
    bool HasWorker() const { return m_pWorker != nullptr; }
    // False when closing gave up waiting for a worker that still runs (it keeps its drive).
    bool WorkerEnded() const { return m_bWorkerEnded; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    // Enter does not end the dialog: only the button, Esc and the close box do.
    void OnOK() override {}
    bool OnCancel() override;
    void OnPaintControl(int id, QPainter& painter) override;
    void OnUserMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;

private:
    // Asks a running worker to stop, waits for it and ends with IDOK or IDCANCEL.
    void CloseDialog();
    void OnInspectionEnd();

    InspectionWorkerStarter m_startWorker;
    std::shared_ptr<S_INSPECTION_CONTEXT> m_pContext;
    std::unique_ptr<IInspectionWorkerHandle> m_pWorker;
    CInspectionProgress m_progress;
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
    bool m_bAnimationSeen = false;  // a frame of the check's animation has arrived
    bool m_bWorkerEnded = true;
};
