// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The " CD Check " page (template 140): Full or Quick, Start, then the result picture and a
// coloured report with the disc's level, its condition and one letter per track.
//
// CDialogInspection is the page's logic over its controls; what only a window can do (tool
// tips, redrawing, focus and caret) it asks of its host, and the modal progress dialog of its
// check runner, so the logic also runs on in-memory controls. CreateInspectionPage makes the
// window, which is both.
#include <functional>
#include <memory>

#include "drive/SelectedDrive.h"
#include "pages/common/PageFactory.h"
#include "pages/common/PageLogic.h"

enum InspectionMode : int;  // cdcheck/engine/CdCheckEngine.h
struct S_INSPECTION_CONTEXT;
class IInspectionWorkerHandle;
class CInspectionResult;

inline constexpr int kCdCheckToolTipMaxWidth = 300;

// What the page needs of the check it runs. Without a window: no dialog (-1).
class IInspectionRunner {
public:
    virtual ~IInspectionRunner() = default;
    // Runs the progress dialog modally for one check on device (claimed for the run) and returns
    // its end code.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a runner keeps the session for the run
    virtual int RunProgressDialog(InspectionMode mode, std::shared_ptr<ScsiDevice> device,
                                  std::unique_ptr<CDriveClaim> claim) {
        static_cast<void>(mode);
        static_cast<void>(device);
        static_cast<void>(claim);
        return -1;
    }
    // False when the last dialog gave up waiting for its worker, which then still runs on the
    // drive it was given.
    virtual bool LastWorkerEnded() const { return true; }

    static IInspectionRunner& None() {
        static IInspectionRunner none;
        return none;
    }
};

class CDialogInspection : public pages::CPageLogic {
public:
    CDialogInspection(ui::IDialogControls& controls, ui::IPrompt& prompt, CSelectedDrive& drive,
                      pages::IPageHost& host = pages::IPageHost::None(),
                      IInspectionRunner& runner = IInspectionRunner::None());

    void OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    // A check of another drive starts from an empty report.
    void OnDriveChanged() override { ClearInspectionReport(); }

    // Start: resets the result, runs one check in the mode of the radio buttons and writes
    // the report (finished), "Checking was canceled." (IDCANCEL) or " " (any other code). A
    // drive that another program holds is not checked (the drive's busy listener hears why). A
    // worker that did not end in time keeps its session: the page goes on with a new one.
    void OnStart();
    // Report <- " ".
    void ClearInspectionReport();
    // Writes the report of a finished check into the rich edit.
    void WriteInspectionReport(const CInspectionResult& result);

private:
    CSelectedDrive& m_drive;
    IInspectionRunner& m_runner;
};

// Creates the page (hidden) as a child of parent, or nullptr when it cannot be built; the logic
// is window->LogicAs<CDialogInspection>(). prompt must outlive the page.
pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt,
                                         CSelectedDrive& drive);

// The same with another way to start the worker (as in cdcheck/windows/CdCheckProgressDialog.h).
using InspectionWorkerStarter = std::function<std::unique_ptr<IInspectionWorkerHandle>(
    std::shared_ptr<S_INSPECTION_CONTEXT> context)>;
pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt,
                                         CSelectedDrive& drive,
                                         InspectionWorkerStarter startWorker);
