// SPDX-License-Identifier: GPL-3.0-or-later
// The CD check page's logic on in-memory controls, with a stand-in for the progress dialog.
#include "cdcheck/windows/CdCheckPage.h"

#include <gtest/gtest.h>

#include "tests/cdcheck/windows/ExampleDisc.h"

#include <map>
#include <string>
#include <vector>

#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/model/CdCheckResult.h"
#include "cdcheck/report/CdCheckReport.h"
#include "emulator/EmulatorBackend.h"
#include "platform/locale/Locale.h"
#include "platform/ui/MemoryDialogControls.h"
#include "platform/ui/Prompt.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/dialogs/DialogTemplates.h"

namespace {

// What the page asked of its window.
struct S_WINDOW_LOG {
    std::map<int, std::string> toolTips;
    int toolTipMaxWidth = -1;
    std::vector<int> buttonFaceBackgrounds;
    std::vector<std::string> calls;  // redraw, invalidate, focus and caret, in order
    std::vector<InspectionMode> modes;
};

// Writes what the page asks of its window and of its check into a log.
class CLoggingWindow final : public pages::IPageHost, public IInspectionRunner {
public:
    // Both references stay bound to the caller's objects, so those must outlive the window, and a
    // test may set the check's function after the page has been built.
    CLoggingWindow(S_WINDOW_LOG& log, std::function<int()>& runCheck)
        : m_log(log), m_runCheck(runCheck) {}

    void AddToolTip(int id, std::string_view text) override {
        m_log.toolTips[id] = std::string(text);
    }
    void SetToolTipMaxWidth(int pixels) override { m_log.toolTipMaxWidth = pixels; }
    void SetButtonFaceBackground(int id) override { m_log.buttonFaceBackgrounds.push_back(id); }
    // The device goes unused, and the claim handed over by value ends with this call. With no
    // function set the check counts as canceled, since calling an empty std::function would throw.
    int RunProgressDialog(InspectionMode mode, std::shared_ptr<ScsiDevice>,
                          std::unique_ptr<CDriveClaim>) override {
        m_log.modes.push_back(mode);
        m_log.calls.push_back("run");
        return m_runCheck ? m_runCheck() : ui::IDCANCEL;
    }
    void SetRedraw(bool on) override { m_log.calls.push_back(on ? "redraw on" : "redraw off"); }
    void InvalidatePage() override { m_log.calls.push_back("invalidate"); }
    void SetFocus(int id) override { m_log.calls.push_back("focus " + std::to_string(id)); }
    void MoveCaretToStart(int id) override { m_log.calls.push_back("caret " + std::to_string(id)); }

private:
    S_WINDOW_LOG& m_log;
    std::function<int()>& m_runCheck;
};

// Builds the page on in-memory controls, with one logging window serving both as its host and as
// the runner of its check. Tests set m_runCheck to play the check, press Start and then read the
// controls and the log.
class DialogInspectionTest : public ::testing::Test {
protected:
    DialogInspectionTest() : m_controls(*resources::FindDialogTemplate(IDD_CDCHECK)) {
        // The result is shared by the whole program, so what an earlier test recorded must go
        // before the page is built.
        GetInspectionResult().Reset();
        GetInspectionResult().revealPosition = kRevealAll;
        m_pPage =
            std::make_unique<CDialogInspection>(m_controls, m_prompt, m_drive, m_window, m_window);
        // Clicks on the in-memory controls reach the page through this handler, so Click on the
        // Start button runs the check before it returns.
        m_controls.SetCommandHandler(
            [this](int id, int notification) { m_pPage->OnCommand(id, notification); });
        m_pPage->OnInitDialog();
    }

    static void RecordExampleDisc() { ::RecordExampleDisc(GetInspectionResult()); }

    // Members are built in this order and destroyed in reverse: the locale is in force before the
    // first control exists, the log and the function exist before the window that refers to them,
    // and the page goes first.
    platform::CScopedLocaleOverride m_english{platform::kLocaleEnglish};
    ui::CMemoryDialogControls m_controls;
    ui::CScriptedPrompt m_prompt;
    S_WINDOW_LOG m_log;
    std::function<int()> m_runCheck;
    CLoggingWindow m_window{m_log, m_runCheck};
    CSelectedDrive m_drive;
    std::unique_ptr<CDialogInspection> m_pPage;
};

TEST_F(DialogInspectionTest, OpeningChecksFullAndSetsToolTipsAndTheReportBackground) {
    EXPECT_TRUE(m_controls.IsChecked(IDC_CDCHECK_FULL));
    EXPECT_FALSE(m_controls.IsChecked(IDC_CDCHECK_QUICK));
    const std::map<int, std::string> tips = {{1013, "Starts checking audio CD."},
                                             {1089, "Checks entire disc."},
                                             {1090, "Checks disc quickly."}};
    EXPECT_EQ(m_log.toolTips, tips);
    EXPECT_EQ(m_log.toolTipMaxWidth, 300);
    EXPECT_EQ(m_log.buttonFaceBackgrounds, std::vector<int>{IDC_CDCHECK_REPORT});
}

TEST_F(DialogInspectionTest, FinishedCheckWritesTheColouredReport) {
    m_controls.SetText(IDC_CDCHECK_REPORT, "old report");
    GetInspectionResult().worstLevel = kLevelD;  // left over from an earlier check
    // Runs inside RunProgressDialog, so its expectations see the page as it stands while the
    // dialog would be open.
    m_runCheck = [this] {
        // Before the dialog runs, the report is empty and the result reset.
        EXPECT_EQ(m_controls.GetText(IDC_CDCHECK_REPORT), " ");
        EXPECT_EQ(GetInspectionResult().worstLevel, kLevelA);
        RecordExampleDisc();
        return ui::IDOK;
    };
    ASSERT_TRUE(m_controls.Click(IDC_CDCHECK_START));

    const ui::S_COLOR black{0, 0, 0}, green{0, 240, 0}, orange{255, 165, 0};
    const std::vector<ui::S_TEXT_RUN> runs = m_controls.GetTextRuns(IDC_CDCHECK_REPORT);
    // Three runs for the heading, level and condition, two for each of the three tracks and one
    // closing line break make 3 + 3 * 2 + 1 = 10.
    ASSERT_EQ(runs.size(), 10u);
    // The report builder's output is compared as a whole; the literal runs below keep a mistake in
    // the builder from passing on both sides.
    EXPECT_EQ(runs, BuildInspectionReport(GetInspectionResult()));
    EXPECT_EQ(runs[0], (ui::S_TEXT_RUN{"Result : ", std::nullopt}));
    EXPECT_EQ(runs[1], (ui::S_TEXT_RUN{"Level C\r\n", orange}));
    EXPECT_EQ(runs[3], (ui::S_TEXT_RUN{"\r\n  Track 01 \t: ", std::nullopt}));
    EXPECT_EQ(runs[4], (ui::S_TEXT_RUN{"A", black}));
    EXPECT_EQ(runs[6], (ui::S_TEXT_RUN{"C", orange}));
    EXPECT_EQ(runs[8], (ui::S_TEXT_RUN{"B", green}));
    EXPECT_EQ(runs[9], (ui::S_TEXT_RUN{"\r\n", std::nullopt}));

    // Focus and caret move while redrawing is off, and the page is invalidated once it is on
    // again.
    const std::vector<std::string> calls = {"run",        "redraw off", "focus 1096",
                                            "caret 1096", "redraw on",  "invalidate"};
    EXPECT_EQ(m_log.calls, calls);
}

TEST_F(DialogInspectionTest, CheckThatDidNotFinishLeavesCanceledOrEmptyReport) {
    struct S_CASE {
        int endCode;
        const char* report;
    };
    // The canceled text belongs to IDCANCEL; the other end codes tried here, -1 and 7, leave the
    // report blank.
    const S_CASE cases[] = {
        {ui::IDCANCEL, "Checking was canceled."},
        {-1, " "},
        {7, " "},
    };
    for (const S_CASE& c : cases) {
        m_log.calls.clear();
        m_runCheck = [&c] {
            RecordExampleDisc();  // what the unfinished check had found stays in the picture
            return c.endCode;
        };
        m_pPage->OnStart();
        EXPECT_EQ(m_controls.GetTextRuns(IDC_CDCHECK_REPORT),
                  (std::vector<ui::S_TEXT_RUN>{{c.report, std::nullopt}}))
            << c.endCode;
        // Without a finished report neither focus nor caret moves, unlike after IDOK.
        const std::vector<std::string> calls = {"run", "redraw off", "redraw on", "invalidate"};
        EXPECT_EQ(m_log.calls, calls) << c.endCode;
        // Three is the example disc's last track: the result was not reset after the unfinished
        // check.
        EXPECT_EQ(GetInspectionResult().maxTrack, 3);
    }
}

TEST_F(DialogInspectionTest, RadioButtonsAreReadWhenStartIsPressed) {
    // The first Start comes without a click on a radio button and so uses the full check set on
    // opening.
    m_runCheck = [] { return ui::IDOK; };
    m_controls.Click(IDC_CDCHECK_START);
    ASSERT_TRUE(m_controls.Click(IDC_CDCHECK_QUICK));
    m_controls.Click(IDC_CDCHECK_START);
    m_controls.Click(IDC_CDCHECK_FULL);
    m_controls.Click(IDC_CDCHECK_START);
    EXPECT_EQ(m_log.modes,
              (std::vector<InspectionMode>{kInspectionFull, kInspectionQuick, kInspectionFull}));
    // A finished check that found nothing: level A, the good condition and no track line.
    EXPECT_EQ(m_controls.GetText(IDC_CDCHECK_REPORT),
              "Result : Level A\r\nGood condition.\r\n\r\n");
}

// The check gets the page's session and the drive's claim; a check whose worker did not end in
// time keeps that session, and the page goes on with a new one on the same drive.
TEST_F(DialogInspectionTest, AWorkerThatDidNotEndKeepsItsSession) {
    // Keeps the device it is given, as a worker still running would, and lets the test choose
    // through ended whether the page is told that the worker stopped.
    struct CAbandoningRunner final : IInspectionRunner {
        std::shared_ptr<ScsiDevice> given;
        bool claimed = false;
        bool ended = true;
        int RunProgressDialog(InspectionMode, std::shared_ptr<ScsiDevice> device,
                              std::unique_ptr<CDriveClaim> claim) override {
            given = std::move(device);
            claimed = claim != nullptr && claim->IsHeld();
            return ui::IDCANCEL;
        }
        bool LastWorkerEnded() const override { return ended; }
    } runner;
    // The backend is set for the whole process: it must be in place before the drive is selected,
    // and it is taken away again at the end.
    platform::SetScsiBackend(emu::CreateEmulatorBackend(emu::InstantBuiltInProfile()));
    CSelectedDrive drive;
    ASSERT_TRUE(drive.Select('D'));
    ui::CMemoryDialogControls controls(*resources::FindDialogTemplate(IDD_CDCHECK));
    CDialogInspection page(controls, m_prompt, drive, pages::IPageHost::None(), runner);
    page.OnInitDialog();

    // Holding the first session keeps its address from being reused, so the pointer comparisons
    // below can tell the sessions apart.
    const std::shared_ptr<ScsiDevice> first = drive.Share();
    page.OnStart();
    EXPECT_TRUE(runner.claimed);
    EXPECT_EQ(runner.given, first);
    EXPECT_EQ(drive.Share(), first);  // the worker ended: the page keeps its session

    runner.ended = false;
    page.OnStart();
    // The second check still got the first session; the page swapped it afterwards, once the
    // runner said the worker had not ended.
    EXPECT_EQ(runner.given, first);
    ASSERT_NE(drive.Share(), first);
    EXPECT_EQ(drive.Letter(), 'D');
    EXPECT_NE(drive.Device().handle, platform::INVALID_HANDLE_VALUE);
    EXPECT_NE(drive.Device().handle, first->handle);
    EXPECT_NE(first->handle, platform::INVALID_HANDLE_VALUE);  // still the worker's
    platform::SetScsiBackend(nullptr);
}

// A drive that another holder has claimed is not checked: no dialog, and the drive's listener
// hears why.
TEST_F(DialogInspectionTest, ABusyDriveIsNotChecked) {
    emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
    const auto emulated = emu::CreateEmulatorBackend(profile);
    platform::SetScsiBackend(emulated);
    CSelectedDrive drive;
    ASSERT_TRUE(drive.Select('D'));
    std::vector<S_DRIVE_BUSY> heard;
    drive.SetBusyListener([&](const S_DRIVE_BUSY& busy) { heard.push_back(busy); });
    ScsiDevice other;  // another session on the same drive, as another program would hold it
    ASSERT_TRUE(OpenDrive(other, 'D'));
    CDriveClaim held(other, EClaimPurpose::Change);
    ASSERT_TRUE(held.IsHeld());

    int runs = 0;
    m_runCheck = [&runs] {
        ++runs;
        return ui::IDOK;
    };
    // A second page on the test's own drive; the fixture's page works on m_drive, where no drive
    // has been selected. The logging window serves just as runner here.
    ui::CMemoryDialogControls controls(*resources::FindDialogTemplate(IDD_CDCHECK));
    CDialogInspection page(controls, m_prompt, drive, pages::IPageHost::None(), m_window);
    page.OnInitDialog();
    page.OnStart();
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, S_DRIVE_BUSY::Kind::Locked);
    EXPECT_EQ(heard[0].letter, 'D');

    // Nothing but the claim has changed, so a run now shows that the claim alone was in the way.
    held.Release();
    page.OnStart();
    EXPECT_EQ(runs, 1);
    platform::SetScsiBackend(nullptr);
}

TEST_F(DialogInspectionTest, DriveChangeClearsTheReport) {
    m_runCheck = [] { return ui::IDCANCEL; };
    m_pPage->OnStart();
    // Checked first so that the blank afterwards is known to come from the drive change.
    ASSERT_EQ(m_controls.GetText(IDC_CDCHECK_REPORT), "Checking was canceled.");
    pages::CPageLogic& logic = *m_pPage;
    logic.OnDriveChanged();
    EXPECT_EQ(m_controls.GetText(IDC_CDCHECK_REPORT), " ");
}

}  // namespace
