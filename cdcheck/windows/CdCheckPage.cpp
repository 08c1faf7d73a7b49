// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/windows/CdCheckPage.h"

#include <QImage>
#include <QPainter>

#include <string>
#include <utility>
#include <vector>

#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "cdcheck/model/CdCheckResult.h"
#include "cdcheck/report/CdCheckReport.h"
#include "cdcheck/windows/CdCheckPicturePainter.h"
#include "cdcheck/windows/CdCheckProgressDialog.h"
#include "pages/common/PageWindow.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

CDialogInspection::CDialogInspection(ui::IDialogControls& controls, ui::IPrompt& prompt,
                                     pages::IPageHost& host, IInspectionRunner& runner)
    : pages::CPageLogic(controls, prompt, host), m_runner(runner) {}

void CDialogInspection::OnInitDialog() {
    pages::IPageHost& host = Host();
    host.AddToolTip(IDC_CDCHECK_START, resources::LoadString(IDS_TIP_CDCHECK_START));
    host.AddToolTip(IDC_CDCHECK_FULL, resources::LoadString(IDS_TIP_CDCHECK_FULL));
    host.AddToolTip(IDC_CDCHECK_QUICK, resources::LoadString(IDS_TIP_CDCHECK_QUICK));
    host.SetToolTipMaxWidth(kCdCheckToolTipMaxWidth);
    Controls().SetCheck(IDC_CDCHECK_FULL, true);
    host.SetButtonFaceBackground(IDC_CDCHECK_REPORT);
}

bool CDialogInspection::OnCommand(int id, int notification) {
    if (id == IDC_CDCHECK_START && notification == ui::BN_CLICKED) {
        OnStart();
        return true;
    }
    return false;
}

void CDialogInspection::OnStart() {
    ui::IDialogControls& controls = Controls();
    controls.SetText(IDC_CDCHECK_REPORT, resources::LoadString(IDS_BLANK));
    {
        const std::unique_lock lock = m_runner.LockResult();
        GetInspectionResult().Reset();
    }
    // The radio buttons are read only now.
    const InspectionMode mode =
        controls.IsChecked(IDC_CDCHECK_FULL) ? kInspectionFull : kInspectionQuick;
    const int code = m_runner.RunProgressDialog(mode);

    Host().SetRedraw(false);
    if (code == ui::IDOK) {
        WriteInspectionReport(GetInspectionResult());
    } else if (code == ui::IDCANCEL) {
        controls.SetText(IDC_CDCHECK_REPORT, resources::LoadString(IDS_CDCHECK_CANCELED));
    } else {
        controls.SetText(IDC_CDCHECK_REPORT, resources::LoadString(IDS_BLANK));
    }
    Host().SetRedraw(true);
    Host().InvalidatePage();
}

void CDialogInspection::ClearInspectionReport() {
    Controls().SetText(IDC_CDCHECK_REPORT, resources::LoadString(IDS_BLANK));
}

void CDialogInspection::WriteInspectionReport(const CInspectionResult& result) {
    std::vector<ui::S_TEXT_RUN> pieces;
    {
        const std::unique_lock lock = m_runner.LockResult();
        pieces = BuildInspectionReport(result);
    }
    Host().SetFocus(IDC_CDCHECK_REPORT);
    ui::IDialogControls& controls = Controls();
    // The first piece ("Result : ") replaces the whole text; the rest is appended.
    controls.SetText(IDC_CDCHECK_REPORT, pieces.front().text);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        controls.AppendText(IDC_CDCHECK_REPORT, pieces[i].text, pieces[i].color);
    }
    Host().MoveCaretToStart(IDC_CDCHECK_REPORT);
}

namespace {

// The page's window: hosts the logic, runs the progress dialog and paints the result picture.
class CInspectionPageWindow final : public pages::CPageWindow, public IInspectionRunner {
public:
    CInspectionPageWindow(ui::IPrompt& prompt, InspectionWorkerStarter startWorker)
        : pages::CPageWindow(
              IDD_CDCHECK,
              [this, &prompt](ui::IDialogControls& controls, pages::IPageHost& host) {
                  return std::make_unique<CDialogInspection>(controls, prompt, host, *this);
              }),
          m_startWorker(std::move(startWorker)) {}

    void InvalidatePage() override {
        pages::CPageWindow::InvalidatePage();
        if (QWidget* picture = QtControls().GetWidget(IDC_CDCHECK_PICTURE)) {
            picture->update();
        }
    }

    int RunProgressDialog(InspectionMode mode) override {
        CDialogInspectionInp dialog(m_startWorker, GetLanguage());
        dialog.SetMode(mode);
        m_pLastCheck = dialog.Context();
        return dialog.DoModal(this);
    }

    // The lock of the last check while one of its threads may still use the result.
    std::unique_lock<std::mutex> LockResult() override {
        if (m_pLastCheck && m_pLastCheck.use_count() == 1) {
            m_pLastCheck.reset();  // both threads and the dialog have let go of it
        }
        if (!m_pLastCheck) {
            return {};
        }
        return std::unique_lock(m_pLastCheck->m_lock);
    }

protected:
    bool OnInitDialog() override {
        const bool result = pages::CPageWindow::OnInitDialog();
        SizeControlToPicture(IDC_CDCHECK_PICTURE, QSize(kDiscPictureWidth, kDiscPictureHeight));
        return result;
    }

    void OnPaintControl(int id, QPainter& painter) override {
        if (id != IDC_CDCHECK_PICTURE) {
            return;
        }
        {
            // A running check (or one whose worker did not end in time) changes the result
            // only under its lock.
            const std::unique_lock lock = LockResult();
            // Above a device pixel ratio of 1 the painter draws the dots itself.
            if (painter.device()->devicePixelRatioF() <= 1.0) {
                DrawInspectionGraph(m_picture, GetInspectionResult(), false);
            }
            PaintInspectionPicture(painter, m_picture, GetInspectionResult(), false);
        }
    }

private:
    InspectionWorkerStarter m_startWorker;
    std::shared_ptr<S_INSPECTION_CONTEXT> m_pLastCheck;
    platform::CPixelBuffer m_picture;
};

}  // namespace

pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt,
                                         InspectionWorkerStarter startWorker) {
    return pages::CreatePageOrNothing(new CInspectionPageWindow(prompt, std::move(startWorker)),
                                      parent);
}

pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt) {
    return CreateInspectionPage(parent, prompt, StartInspectionWorker);
}
