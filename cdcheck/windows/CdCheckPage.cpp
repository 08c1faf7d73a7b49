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
#include "cdcheck/windows/CdCheckWindowLook.h"
#include "pages/common/PageWindow.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

// Runs the CD check page: Start takes the drive, lets a modal dialog do the check, then turns the
// outcome into report text and a picture. The logic class works on the controls and asks its host
// and runner for the rest; the window class in the unnamed namespace plays both parts by passing
// itself in. The result travels through the shared model of GetInspectionResult: Start resets it,
// the dialog hands a run's result back to it, and both the report and the paint code read it
// afterwards.
CDialogInspection::CDialogInspection(ui::IDialogControls& controls, ui::IPrompt& prompt,
                                     CSelectedDrive& drive, pages::IPageHost& host,
                                     IInspectionRunner& runner)
    : pages::CPageLogic(controls, prompt, host), m_drive(drive), m_runner(runner) {}

void CDialogInspection::OnInitDialog() {
    pages::IPageHost& host = Host();
    host.AddToolTip(IDC_CDCHECK_START, resources::LoadString(IDS_TIP_CDCHECK_START));
    host.AddToolTip(IDC_CDCHECK_FULL, resources::LoadString(IDS_TIP_CDCHECK_FULL));
    host.AddToolTip(IDC_CDCHECK_QUICK, resources::LoadString(IDS_TIP_CDCHECK_QUICK));
    host.SetToolTipMaxWidth(kCdCheckToolTipMaxWidth);
    // One mode has to be set from the beginning, because Start takes Quick whenever Full is not
    // checked.
    Controls().SetCheck(IDC_CDCHECK_FULL, true);
    host.SetButtonFaceBackground(IDC_CDCHECK_REPORT);
}

// Only a click on Start is handled here. The radio buttons need no handler, as their state is read
// when a check starts.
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
    // Reset before the drive is claimed, so that a refused claim also leaves an empty result and
    // the repaint below shows no dots of an earlier check.
    GetInspectionResult().Reset();
    CDriveClaim claim = m_drive.ClaimForChange();
    if (!claim) {
        Host().InvalidatePage();
        return;
    }
    // The radio buttons are read only now.
    const InspectionMode mode =
        controls.IsChecked(IDC_CDCHECK_FULL) ? kInspectionFull : kInspectionQuick;
    // Returns only when the dialog has closed. By then a worker that ended in time has had its
    // result handed back, so the model can be read below. The claim moves into the run and is
    // empty here from now on.
    const int code = m_runner.RunProgressDialog(mode, m_drive.Share(),
                                                std::make_unique<CDriveClaim>(std::move(claim)));
    if (!m_runner.LastWorkerEnded()) {
        // That worker still sends on the session it was given, until it ends there.
        m_drive.Renew();
    }

    Host().SetRedraw(false);
    // The dialog returns IDOK only if its progress counts as finished; closing it after any other
    // end gives IDCANCEL. Other codes, such as the -1 of the runner without a window, leave the
    // report blank.
    if (code == ui::IDOK) {
        WriteInspectionReport(GetInspectionResult());
    } else if (code == ui::IDCANCEL) {
        controls.SetText(IDC_CDCHECK_REPORT, resources::LoadString(IDS_CDCHECK_CANCELED));
    } else {
        controls.SetText(IDC_CDCHECK_REPORT, resources::LoadString(IDS_BLANK));
    }
    // Redrawing has to be on again before the page is invalidated, so that the new text and
    // picture appear together.
    Host().SetRedraw(true);
    Host().InvalidatePage();
}

// Clears the text only; the result model keeps its contents.
void CDialogInspection::ClearInspectionReport() {
    Controls().SetText(IDC_CDCHECK_REPORT, resources::LoadString(IDS_BLANK));
}

void CDialogInspection::WriteInspectionReport(const CInspectionResult& result) {
    const std::vector<ui::S_TEXT_RUN> pieces = BuildInspectionReport(result);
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
    CInspectionPageWindow(ui::IPrompt& prompt, CSelectedDrive& drive,
                          InspectionWorkerStarter startWorker)
        : pages::CPageWindow(
              IDD_CDCHECK,
              [this, &prompt, &drive](ui::IDialogControls& controls, pages::IPageHost& host) {
                  return std::make_unique<CDialogInspection>(controls, prompt, drive, host, *this);
              }),
          m_startWorker(std::move(startWorker)) {}

    // The picture is a control of its own, so it is updated explicitly along with the page.
    void InvalidatePage() override {
        pages::CPageWindow::InvalidatePage();
        if (QWidget* picture = QtControls().GetWidget(IDC_CDCHECK_PICTURE)) {
            picture->update();
        }
    }

    int RunProgressDialog(InspectionMode mode, std::shared_ptr<ScsiDevice> device,
                          std::unique_ptr<CDriveClaim> claim) override {
        // The dialog gets a copy of the starter, since each Start builds a new dialog from the
        // same one.
        CDialogInspectionInp dialog(m_startWorker, GetLanguage());
        dialog.SetMode(mode);
        dialog.SetDrive(std::move(device), std::move(claim));
        const int code = dialog.DoModal(this);
        // Kept in a member because the dialog is gone by the time OnStart asks how its worker
        // ended.
        m_bLastWorkerEnded = dialog.WorkerEnded();
        return code;
    }

    bool LastWorkerEnded() const override { return m_bLastWorkerEnded; }

protected:
    bool OnInitDialog() override {
        // Before the logic gives the report its face as background.
        PrepareReport(QtControls(), IDC_CDCHECK_REPORT);
        PrepareDiscPicture(QtControls(), IDC_CDCHECK_PICTURE);
        const bool result = pages::CPageWindow::OnInitDialog();
        SizeControlToPicture(IDC_CDCHECK_PICTURE, QSize(kDiscPictureWidth, kDiscPictureHeight));
        return result;
    }

    void OnPaintControl(int id, QPainter& painter) override {
        if (id != IDC_CDCHECK_PICTURE) {
            return;
        }
        // The program's result: a running check works on its own and hands it over at its end.
        // Above a device pixel ratio of 1 the painter draws the dots itself.
        if (painter.device()->devicePixelRatioF() <= 1.0) {
            // Drawn afresh at each paint, so a reset or a new result needs nothing more than a
            // repaint. Above a ratio of 1, m_picture may be empty or out of date, which does no
            // harm because the painter does not read it then.
            DrawInspectionGraph(m_picture, GetInspectionResult(), false);
        }
        PaintInspectionPicture(painter, m_picture, GetInspectionResult(), false);
    }

private:
    InspectionWorkerStarter m_startWorker;
    // True before the first run, when no worker can still be holding the drive's session.
    bool m_bLastWorkerEnded = true;
    platform::CPixelBuffer m_picture;
};

}  // namespace

pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt,
                                         CSelectedDrive& drive,
                                         InspectionWorkerStarter startWorker) {
    return pages::CreatePageOrNothing(
        new CInspectionPageWindow(prompt, drive, std::move(startWorker)), parent);
}

pages::CPageWindow* CreateInspectionPage(QWidget* parent, ui::IPrompt& prompt,
                                         CSelectedDrive& drive) {
    return CreateInspectionPage(parent, prompt, drive, StartInspectionWorker);
}
