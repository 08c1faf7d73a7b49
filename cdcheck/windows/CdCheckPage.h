#pragma once
// The " CD Check " page (template 140): Full or Quick, Start, then the result picture and a
// coloured report with the disc's level, its condition and one letter per track.
//
// CDialogInspection is the page's logic over its controls; what only a window can do (tool
// tips, the modal progress dialog, redrawing, focus and caret) reaches it through hooks, so the
// logic also runs on in-memory controls. CreateInspectionPage makes the window.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "pages/common/PageLogic.h"

enum InspectionMode : int;  // cdcheck/engine/CdCheckEngine.h
struct S_INSPECTION_CONTEXT;
class IInspectionWorkerHandle;
class CInspectionResult;
class QWidget;

namespace pages {
class CPageWindow;
}

inline constexpr int kCdCheckToolTipMaxWidth = 300;

class CDialogInspection : public pages::CPageLogic {
public:
    struct S_WINDOW_HOOKS {
        std::function<void(int id, std::string_view text)> addToolTip;
        std::function<void(int pixels)> setToolTipMaxWidth;
        // Paints the background of a rich edit in the system button-face colour.
        std::function<void(int id)> setButtonFaceBackground;
        // Runs the progress dialog modally for one check and returns its end code.
        std::function<int(InspectionMode mode)> runProgressDialog;
        // Page painting off or on (WM_SETREDRAW).
        std::function<void(bool redraw)> setRedraw;
        // Invalidates and erases the whole page, result picture included.
        std::function<void()> invalidatePage;
        std::function<void(int id)> setFocus;
        // Puts the caret of an edit at the start of its text.
        std::function<void(int id)> moveCaretToStart;
        // The lock of a check that may still touch the result (a worker that did not end
        // within the dialog's wait); an empty lock when there is none.
        std::function<std::unique_lock<std::mutex>()> lockResult;
    };

    CDialogInspection(ui::IDialogControls& controls, ui::IPrompt& prompt,
                      S_WINDOW_HOOKS hooks = {});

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
    std::unique_lock<std::mutex> LockResult();

    S_WINDOW_HOOKS m_hooks;
};

// Creates the page (hidden) as a child of parent, or nullptr when it cannot be built; the logic
// is window->LogicAs<CDialogInspection>(). prompt must outlive the page.
pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt);

// The same with another way to start the worker (as in cdcheck/windows/CdCheckProgressDialog.h).
using InspectionWorkerStarter = std::function<std::unique_ptr<IInspectionWorkerHandle>(
    std::shared_ptr<S_INSPECTION_CONTEXT> context)>;
pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt,
                                         InspectionWorkerStarter startWorker);
