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
#include <mutex>

#include "pages/common/PageFactory.h"
#include "pages/common/PageLogic.h"

enum InspectionMode : int;  // cdcheck/engine/CdCheckEngine.h
struct S_INSPECTION_CONTEXT;
class IInspectionWorkerHandle;
class CInspectionResult;

inline constexpr int kCdCheckToolTipMaxWidth = 300;

// What the page needs of the check it runs. Without a window: no dialog (-1) and no lock.
class IInspectionRunner {
public:
    virtual ~IInspectionRunner() = default;
    // Runs the progress dialog modally for one check and returns its end code.
    virtual int RunProgressDialog(InspectionMode mode) {
        static_cast<void>(mode);
        return -1;
    }
    // The lock of a check that may still touch the result (a worker that did not end within
    // the dialog's wait); an empty lock when there is none.
    virtual std::unique_lock<std::mutex> LockResult() { return {}; }

    static IInspectionRunner& None() {
        static IInspectionRunner none;
        return none;
    }
};

class CDialogInspection : public pages::CPageLogic {
public:
    CDialogInspection(ui::IDialogControls& controls, ui::IPrompt& prompt,
                      pages::IPageHost& host = pages::IPageHost::None(),
                      IInspectionRunner& runner = IInspectionRunner::None());

    void OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    // A check of another drive starts from an empty report.
    void OnDriveChanged() override { ClearInspectionReport(); }

    // Start: resets the result, runs one check in the mode of the radio buttons and writes
    // the report (finished), "Checking was canceled." (IDCANCEL) or " " (any other code).
    void OnStart();
    // Report <- " ".
    void ClearInspectionReport();
    // Writes the report of a finished check into the rich edit.
    void WriteInspectionReport(const CInspectionResult& result);

private:
    IInspectionRunner& m_runner;
};

// Creates the page (hidden) as a child of parent, or nullptr when it cannot be built; the logic
// is window->LogicAs<CDialogInspection>(). prompt must outlive the page.
pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt);

// The same with another way to start the worker (as in cdcheck/windows/CdCheckProgressDialog.h).
using InspectionWorkerStarter = std::function<std::unique_ptr<IInspectionWorkerHandle>(
    std::shared_ptr<S_INSPECTION_CONTEXT> context)>;
pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt,
                                         InspectionWorkerStarter startWorker);
