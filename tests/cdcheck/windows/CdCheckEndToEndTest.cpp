// SPDX-License-Identifier: GPL-3.0-or-later
// The progress dialog and the page with the real worker on the built-in emulated drive D
// (instant timing, program clock manual): a Full check to its end, and a cancel while the
// worker waits for the disc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "cdcheck/engine/CdCheckEngine.h"
#include "cdcheck/model/CdCheckResult.h"
#include "cdcheck/windows/CdCheckPage.h"
#include "cdcheck/windows/CdCheckProgressDialog.h"
#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "pages/common/PageWindow.h"
#include "platform/clock/Clock.h"
#include "platform/locale/Locale.h"
#include "platform/scsi/ScsiTransport.h"
#include "platform/ui/Prompt.h"
#include "resources/dialogs/ControlIds.h"
#include "tests/support/CheckDeadline.h"

namespace {

using S_MESSAGE = std::tuple<int, std::intptr_t, std::intptr_t>;

// Passes the worker's messages on to the dialog, records them and, after the end message,
// presses the dialog's button (queued behind the end message).
class CRecordingSink final : public IInspectionMessageSink {
public:
    CRecordingSink(std::shared_ptr<IInspectionMessageSink> target, CDialogInspectionInp& dialog)
        : m_pTarget(std::move(target)), m_dialog(dialog) {}

    void Post(int message, std::intptr_t wParam, std::intptr_t lParam) override {
        m_pTarget->Post(message, wParam, lParam);
        if (message == WM_INSPECTION_PAINT) {
            m_nPaints.fetch_add(1);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_messages.emplace_back(message, wParam, lParam);
        }
        if (message == WM_INSPECTION_END) {
            CDialogInspectionInp* dialog = &m_dialog;
            QMetaObject::invokeMethod(
                dialog, [dialog] { dialog->Controls().Click(IDC_INSPECTION_BUTTON); },
                Qt::QueuedConnection);
        }
    }

    std::vector<S_MESSAGE> Messages() const {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }
    int Paints() const { return m_nPaints.load(); }

private:
    std::shared_ptr<IInspectionMessageSink> m_pTarget;
    CDialogInspectionInp& m_dialog;
    mutable std::mutex m_mutex;
    std::vector<S_MESSAGE> m_messages;
    std::atomic<int> m_nPaints{0};
};

class InspectionEndToEndTest : public ::testing::Test {
protected:
    InspectionEndToEndTest() {
        platform::SetScsiBackend(m_pBackend);
        Drive().ClearPendingAttention();
        // Every command of the check counts towards its deadline; the drive keeps the observer
        // it was opened with.
        platform::SetScsiObserver([this](const platform::ScsiAttempt& attempt) {
            m_deadline.CountCommand();
            const bool eject = attempt.cdb[0] == 0x1B && (attempt.cdb[4] & 0x03) == 0x02;
            if (m_bCloseTray.load() && eject && !m_bClosedOnce.exchange(true)) {
                Drive().CloseTray();
            }
        });
        EXPECT_TRUE(m_drive.Select('D'));
        SetAnimationClock(&m_realClock);  // frames paced for the screen, not the manual clock
        GetInspectionResult().Reset();
        m_started.start();
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] { CancelALateCheck(); });
        m_watchdog.start(100);
    }
    ~InspectionEndToEndTest() override {
        m_watchdog.stop();
        platform::SetScsiObserver(nullptr);
        SetAnimationClock(nullptr);
        m_drive.Select(0);
        platform::SetScsiBackend(nullptr);
        GetInspectionResult().Reset();
    }
    void TearDown() override { EXPECT_FALSE(m_bCancelledLate) << m_deadline.Describe(); }

    emu::CEmulatedDrive& Drive() { return *m_pBackend->Drive('D'); }

    // The user puts the disc back as soon as the check has ejected the tray (the instant
    // drive's tray does not close by itself).
    void CloseTrayAfterFirstEject() { m_bCloseTray.store(true); }

    // A check past its deadline, or running longer than the real-time limit, is cancelled in
    // its dialog as the Cancel button does, and the test fails.
    void CancelALateCheck() {
        if (m_bCancelledLate ||
            (!m_deadline.HasPassed() &&
             m_started.elapsed() < testing_support::kCheckRealTimeLimit.count())) {
            return;
        }
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* dialog = dynamic_cast<CDialogInspectionInp*>(widget);
            if (dialog != nullptr && dialog->isVisible()) {
                m_bCancelledLate = true;
                dialog->Controls().Click(IDC_INSPECTION_BUTTON);
                return;
            }
        }
    }

    platform::CScopedLocaleOverride m_english{platform::kLocaleEnglish};
    platform::CManualClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
    platform::CSteadyClock m_realClock;
    std::shared_ptr<emu::CEmulatorBackend> m_pBackend =
        emu::CreateEmulatorBackend(emu::InstantBuiltInProfile());
    std::atomic<bool> m_bCloseTray{false};
    std::atomic<bool> m_bClosedOnce{false};
    testing_support::CCheckDeadline m_deadline;
    QElapsedTimer m_started;
    QTimer m_watchdog;
    bool m_bCancelledLate = false;
    CSelectedDrive m_drive;
};

TEST_F(InspectionEndToEndTest, FullCheckOfTheBuiltInDiscFinishesWithOk) {
    CloseTrayAfterFirstEject();
    std::shared_ptr<CRecordingSink> sink;
    CDialogInspectionInp dialog(
        [&](std::shared_ptr<S_INSPECTION_CONTEXT> context) {
            sink = std::make_shared<CRecordingSink>(context->window, dialog);
            context->window = sink;
            return StartInspectionWorker(std::move(context));
        },
        platform::UiLanguage::English);
    dialog.SetMode(kInspectionFull);
    m_drive.Renew();  // opened after the observer, which it reports to
    dialog.SetDrive(m_drive.Share(), nullptr);

    EXPECT_EQ(dialog.DoModal(), ui::IDOK);

    ASSERT_TRUE(sink);
    const std::vector<S_MESSAGE> messages = sink->Messages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages.front(), S_MESSAGE(WM_INSPECTION_TRACK, 0, 0));
    EXPECT_EQ(messages.back(), S_MESSAGE(WM_INSPECTION_END, 0, 0));
    std::vector<std::intptr_t> tracks;
    std::intptr_t lastPercent = 0;
    for (const auto& [message, wParam, lParam] : messages) {
        if (message == WM_INSPECTION_TRACK && wParam == 1) {
            tracks.push_back(lParam);
        } else if (message == WM_INSPECTION_PROGRESS) {
            lastPercent = wParam;
        }
    }
    ASSERT_FALSE(tracks.empty());
    const std::intptr_t lastTrack = (tracks.back() >> 8) & 0xFF;
    EXPECT_EQ(static_cast<std::intptr_t>(tracks.size()), lastTrack);
    EXPECT_EQ(tracks.back() & 0xFF, lastTrack);
    EXPECT_GE(lastPercent, 99);
    EXPECT_GT(sink->Paints(), 0);

    ui::IDialogControls& controls = dialog.Controls();
    EXPECT_EQ(controls.GetText(IDC_INSPECTION_MESSAGE), "Checking was finished.");
    EXPECT_EQ(controls.GetText(IDC_INSPECTION_BUTTON), "OK");
    EXPECT_EQ(controls.GetPosition(IDC_INSPECTION_PROGRESS), 100);

    const CInspectionResult& result = GetInspectionResult();
    EXPECT_EQ(result.maxTrack, lastTrack);
    EXPECT_GE(result.worstLevel, kLevelB);  // the built-in disc has scratches
    EXPECT_EQ(result.revealPosition, kRevealAll);
    EXPECT_TRUE(Drive().IsTrayOpen());  // ejected at the end
    EXPECT_FALSE(Drive().IsRemovalPrevented());
}

TEST_F(InspectionEndToEndTest, CancelWhileWaitingForTheDiscShowsCanceledOnThePage) {
    ui::CScriptedPrompt prompt;
    QWidget parent;
    pages::CPageWindow* page = CreateInspectionPage(&parent, prompt, m_drive);
    ASSERT_NE(page, nullptr);
    parent.show();
    page->show();

    bool sawInsertText = false;
    QTimer::singleShot(0, page, [&] {
        for (QWidget* child : page->findChildren<QWidget*>()) {
            if (auto* dialog = dynamic_cast<CDialogInspectionInp*>(child)) {
                sawInsertText =
                    dialog->Controls().GetText(IDC_INSPECTION_MESSAGE) == "Insert audio CD.";
                dialog->Controls().Click(IDC_INSPECTION_BUTTON);  // the tray stays open
                return;
            }
        }
    });
    page->Controls().Click(IDC_CDCHECK_START);

    EXPECT_TRUE(sawInsertText);
    auto* report = page->QtControls().GetControl<QTextEdit>(IDC_CDCHECK_REPORT);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->toPlainText().toStdString(), "Checking was canceled.");
    EXPECT_TRUE(Drive().IsTrayOpen());
    EXPECT_FALSE(Drive().IsRemovalPrevented());
    EXPECT_EQ(GetInspectionResult().maxTrack, 0);
}

// The window gives up waiting for a worker that does not end (the dialog's 30-second wait) and
// the user then chooses drive E: the worker still ends on drive D, the drive it started on, and
// nothing of it reaches E; the page goes on with a new session of its own on D meanwhile.
TEST_F(InspectionEndToEndTest, AWorkerTheWindowGaveUpOnEndsOnItsOwnDrive) {
    struct CGivenUp final : IInspectionWorkerHandle {
        bool WaitFor(std::chrono::milliseconds) override { return false; }
    };
    const std::thread::id window = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    std::vector<char> workerLetters;
    std::shared_ptr<S_INSPECTION_CONTEXT> started;
    // The worker is held at its first command after the cancel, until the drive was changed.
    platform::SetScsiObserver([&](const platform::ScsiAttempt& attempt) {
        if (std::this_thread::get_id() == window) {
            return;
        }
        std::unique_lock lock(mutex);
        workerLetters.push_back(attempt.letter);
        if (started && started->m_bCancel.load() != 0 && !released) {
            held = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
        }
    });
    m_drive.Renew();  // reports to the observer from now on

    std::unique_ptr<IInspectionWorkerHandle> real;
    ui::CScriptedPrompt prompt;
    QWidget parent;
    pages::CPageWindow* page =
        CreateInspectionPage(&parent, prompt, m_drive,
                             [&](std::shared_ptr<S_INSPECTION_CONTEXT> context)
                                 -> std::unique_ptr<IInspectionWorkerHandle> {
                                 {
                                     const std::lock_guard lock(mutex);
                                     started = context;
                                 }
                                 real = StartInspectionWorker(std::move(context));
                                 return std::make_unique<CGivenUp>();
                             });
    ASSERT_NE(page, nullptr);
    parent.show();
    const std::shared_ptr<ScsiDevice> checked = m_drive.Share();
    QTimer::singleShot(0, page, [&] {
        for (QWidget* child : page->findChildren<QWidget*>()) {
            if (auto* dialog = dynamic_cast<CDialogInspectionInp*>(child)) {
                dialog->Controls().Click(IDC_INSPECTION_BUTTON);  // Cancel; the wait gives up
                return;
            }
        }
    });
    page->Controls().Click(IDC_CDCHECK_START);
    ASSERT_NE(real, nullptr);
    EXPECT_NE(m_drive.Share(), checked);  // the page's own session now
    EXPECT_EQ(m_drive.Letter(), 'D');

    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return held || real == nullptr; });
    }
    m_drive.Select('E');  // the user chooses drive E
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(real->WaitFor(std::chrono::seconds(60))) << "the worker did not end";
    platform::SetScsiObserver(nullptr);
    {
        const std::lock_guard lock(mutex);
        ASSERT_FALSE(workerLetters.empty());
        EXPECT_EQ(std::count(workerLetters.begin(), workerLetters.end(), 'E'), 0);
    }
    EXPECT_TRUE(Drive().IsTrayOpen());  // the cancelled check's last eject, on D
    EXPECT_FALSE(Drive().IsRemovalPrevented());
    EXPECT_FALSE(m_pBackend->Drive('E')->IsTrayOpen());
    EXPECT_EQ(Drive().InspectionState(), 2);
    EXPECT_EQ(m_pBackend->Drive('E')->InspectionState(), 0);
}

}  // namespace
