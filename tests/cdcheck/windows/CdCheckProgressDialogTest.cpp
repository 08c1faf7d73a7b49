// SPDX-License-Identifier: GPL-3.0-or-later
// The progress dialog on the offscreen platform with a stand-in worker: its opening, the
// worker's messages, the ways to close it and the context outliving it.
#include "cdcheck/windows/CdCheckProgressDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "FakeCdCheckWorker.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "cdcheck/model/CdCheckResult.h"
#include "platform/image/QtPixelImage.h"
#include "platform/locale/Locale.h"
#include "resources/dialogs/ControlIds.h"
#include "resources/images/Images.h"

namespace {

using cdcheck_test::FakeStarter;
using cdcheck_test::PostFromWorker;
using cdcheck_test::S_FAKE_WORKER_STATE;

class DialogInspectionInpTest : public ::testing::Test {
protected:
    DialogInspectionInpTest() { GetInspectionResult().Reset(); }

    // Runs the dialog modally; whileOpen runs once inside the modal loop.
    int Run(CDialogInspectionInp& dialog, std::function<void()> whileOpen) {
        // Queued first, because DoModal blocks until the dialog ends. whileOpen must bring that
        // about itself, or Run does not return.
        QTimer::singleShot(0, &dialog, std::move(whileOpen));
        return dialog.DoModal();
    }

    platform::CScopedLocaleOverride m_english{platform::kLocaleEnglish};
    std::shared_ptr<S_FAKE_WORKER_STATE> m_pWorker = std::make_shared<S_FAKE_WORKER_STATE>();
};

TEST_F(DialogInspectionInpTest, OpeningShowsTheFirstTextsDrawsTheDiscAndStartsTheWorker) {
    CDialogInspectionInp dialog(FakeStarter(m_pWorker), platform::UiLanguage::English);
    // Set before the dialog opens, since the worker starts during opening and is handed the mode
    // then.
    dialog.SetMode(kInspectionQuick);
    const int code = Run(dialog, [&] {
        ui::IDialogControls& controls = dialog.Controls();
        EXPECT_EQ(dialog.windowTitle(), "Check audio CD");
        EXPECT_EQ(controls.GetText(IDC_INSPECTION_MESSAGE), "Insert audio CD.");
        EXPECT_EQ(controls.GetText(IDC_INSPECTION_BUTTON), "Cancel");
        EXPECT_EQ(controls.GetText(IDC_INSPECTION_TIME), " ");
        EXPECT_EQ(controls.GetPosition(IDC_INSPECTION_PROGRESS), 0);
        dialog.Controls().Click(IDC_INSPECTION_BUTTON);
    });
    EXPECT_EQ(code, ui::IDCANCEL);
    EXPECT_EQ(m_pWorker->starts, 1);
    EXPECT_EQ(m_pWorker->context, dialog.Context());
    EXPECT_EQ(m_pWorker->modeAtStart, kInspectionQuick);
    // A worker may post as soon as it runs, so there has to be a receiver at its start.
    EXPECT_TRUE(m_pWorker->hadSinkAtStart);
    // The result was reset: the off-screen picture is the bare disc.
    EXPECT_EQ(dialog.Context()->m_dcGraph, GetDiscPicture());
}

TEST_F(DialogInspectionInpTest, WorkerMessagesSetTheLinesAndTheProgressBar) {
    struct S_CASE {
        int message;
        std::intptr_t wParam;
        std::intptr_t lParam;
        int control;
        std::string expected;
    };
    // The low byte of lParam is the track and the next byte the number of tracks: 0x0C03 gives 3
    // and 12, and the higher bits of 0x7F0C03 are ignored. Times are seconds shown as minutes and
    // seconds: 555 is 9 * 60 + 15, and 6000 gives 100:00 as minutes do not carry into hours.
    const S_CASE cases[] = {
        {WM_INSPECTION_TRACK, 0, 0, IDC_INSPECTION_MESSAGE, "Reading disc information..."},
        {WM_INSPECTION_TRACK, 1, 0x0C03, IDC_INSPECTION_MESSAGE, "Track No. 3 / 12"},
        {WM_INSPECTION_TRACK, 1, 0x7F0C03, IDC_INSPECTION_MESSAGE, "Track No. 3 / 12"},
        {WM_INSPECTION_TIME, 555, 0, IDC_INSPECTION_TIME, "(Remaining time 09:15 ...)"},
        {WM_INSPECTION_TIME, 6000, 0, IDC_INSPECTION_TIME, "(Remaining time 100:00 ...)"},
        {WM_INSPECTION_TIME, 0, 0, IDC_INSPECTION_TIME, "(Remaining time 00:00 ...)"},
    };
    CDialogInspectionInp dialog(FakeStarter(m_pWorker), platform::UiLanguage::English);
    Run(dialog, [&] {
        for (const S_CASE& c : cases) {
            PostFromWorker(*m_pWorker, c.message, c.wParam, c.lParam);
            // Posted messages wait in the queue; the text changes when they are processed here.
            QCoreApplication::processEvents();
            EXPECT_EQ(dialog.Controls().GetText(c.control), c.expected)
                << std::hex << c.message << " " << c.wParam << " " << c.lParam;
        }
        PostFromWorker(*m_pWorker, WM_INSPECTION_PROGRESS, 42);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.Controls().GetPosition(IDC_INSPECTION_PROGRESS), 42);
        // None of these messages ends the check, so the button still cancels.
        EXPECT_EQ(dialog.Controls().GetText(IDC_INSPECTION_BUTTON), "Cancel");
        dialog.Controls().Click(IDC_INSPECTION_BUTTON);
    });
}

TEST_F(DialogInspectionInpTest, MessagesPostedFromAnotherThreadArriveInOrder) {
    CDialogInspectionInp dialog(FakeStarter(m_pWorker), platform::UiLanguage::English);
    const int code = Run(dialog, [&] {
        std::thread worker([this] {
            PostFromWorker(*m_pWorker, WM_INSPECTION_TRACK, 0);
            for (int track = 1; track <= 12; ++track) {
                // The packing of the previous test done by arithmetic: track 3 gives 3 + 3072 =
                // 0x0C03.
                PostFromWorker(*m_pWorker, WM_INSPECTION_TRACK, 1, track + 12 * 256);
                PostFromWorker(*m_pWorker, WM_INSPECTION_PROGRESS, std::intptr_t{track} * 8);
            }
            PostFromWorker(*m_pWorker, WM_INSPECTION_TIME, 61);
        });
        // Joining on the dialog's thread works because posting just queues. All messages are then
        // waiting, and one round of processing delivers them; the last of each kind must win, with
        // 12 * 8 = 96 on the bar.
        worker.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.Controls().GetText(IDC_INSPECTION_MESSAGE), "Track No. 12 / 12");
        EXPECT_EQ(dialog.Controls().GetPosition(IDC_INSPECTION_PROGRESS), 96);
        EXPECT_EQ(dialog.Controls().GetText(IDC_INSPECTION_TIME), "(Remaining time 01:01 ...)");
        PostFromWorker(*m_pWorker, WM_INSPECTION_END, 0);
        QCoreApplication::processEvents();
        dialog.Controls().Click(IDC_INSPECTION_BUTTON);
    });
    EXPECT_EQ(code, ui::IDOK);
}

TEST_F(DialogInspectionInpTest, EndMessageShowsTheOutcomeAndDecidesTheEndCode) {
    struct S_CASE {
        std::intptr_t code;
        const char* text;
        int endCode;
    };
    // Of these codes 0 alone ends with IDOK. Code 1 has a text of its own, and 7 is treated like
    // 2.
    const S_CASE cases[] = {
        {0, "Checking was finished.", ui::IDOK},
        {1, "This disc is not available.", ui::IDCANCEL},
        {2, "Checking was canceled.", ui::IDCANCEL},
        {7, "Checking was canceled.", ui::IDCANCEL},
    };
    for (const S_CASE& c : cases) {
        // A new worker state for each case, so that the single entry expected in cancelAtWait
        // comes from this dialog.
        auto worker = std::make_shared<S_FAKE_WORKER_STATE>();
        CDialogInspectionInp dialog(FakeStarter(worker), platform::UiLanguage::English);
        const int code = Run(dialog, [&] {
            // Gives the time line and the bar values other than the ones expected below, so that
            // the blank and the 100 must come from the end message.
            PostFromWorker(*worker, WM_INSPECTION_TIME, 300);
            PostFromWorker(*worker, WM_INSPECTION_PROGRESS, 37);
            PostFromWorker(*worker, WM_INSPECTION_END, c.code);
            QCoreApplication::processEvents();
            ui::IDialogControls& controls = dialog.Controls();
            EXPECT_EQ(controls.GetText(IDC_INSPECTION_MESSAGE), c.text);
            EXPECT_EQ(controls.GetText(IDC_INSPECTION_BUTTON), "OK");
            EXPECT_EQ(controls.GetText(IDC_INSPECTION_TIME), " ");
            EXPECT_EQ(controls.GetPosition(IDC_INSPECTION_PROGRESS), 100);
            EXPECT_EQ(dialog.IsFinished(), c.code == 0);
            controls.Click(IDC_INSPECTION_BUTTON);
        });
        EXPECT_EQ(code, c.endCode) << c.code;
        // Closing after the end still asks the worker to stop and waits (it returns at once).
        EXPECT_EQ(worker->cancelAtWait, std::vector<std::uint8_t>{1}) << c.code;
    }
}

TEST_F(DialogInspectionInpTest, CancelButtonStopsTheWorkerWaitsAndEndsWithCancel) {
    CDialogInspectionInp dialog(FakeStarter(m_pWorker), platform::UiLanguage::English);
    const int code = Run(dialog, [&] {
        // The flag is still clear here; the click sets it, and the check after the dialog shows
        // that it was set before the wait began.
        EXPECT_EQ(dialog.Context()->m_bCancel.load(), 0);
        EXPECT_TRUE(dialog.Controls().IsEnabled(IDC_INSPECTION_BUTTON));
        dialog.Controls().Click(IDC_INSPECTION_BUTTON);
    });
    EXPECT_EQ(code, ui::IDCANCEL);
    // The click turns the button off, so it cannot be pressed again during the wait, which may
    // last up to 30 seconds.
    EXPECT_FALSE(dialog.Controls().IsEnabled(IDC_INSPECTION_BUTTON));
    EXPECT_EQ(m_pWorker->cancelAtWait, std::vector<std::uint8_t>{1});
    EXPECT_EQ(m_pWorker->waits, std::vector<std::chrono::milliseconds>{std::chrono::seconds(30)});
}

TEST_F(DialogInspectionInpTest, EscapeAndTheCloseBoxCancelWithoutDisablingTheButton) {
    const std::function<void(CDialogInspectionInp&)> actions[] = {
        [](CDialogInspectionInp& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [](CDialogInspectionInp& dialog) { dialog.close(); },
    };
    for (const auto& action : actions) {
        auto worker = std::make_shared<S_FAKE_WORKER_STATE>();
        CDialogInspectionInp dialog(FakeStarter(worker), platform::UiLanguage::English);
        EXPECT_EQ(Run(dialog, [&] { action(dialog); }), ui::IDCANCEL);
        // The button stays enabled, which tells these ways of closing from a click on it; the
        // worker is still told to stop and waited for once.
        EXPECT_TRUE(dialog.Controls().IsEnabled(IDC_INSPECTION_BUTTON));
        EXPECT_EQ(worker->cancelAtWait, std::vector<std::uint8_t>{1});
    }
}

TEST_F(DialogInspectionInpTest, EnterDoesNotEndARunningCheck) {
    CDialogInspectionInp dialog(FakeStarter(m_pWorker), platform::UiLanguage::English);
    // Stays false unless the inner function runs, so a dialog that Enter closed fails the test
    // below.
    bool stillModal = false;
    const int code = Run(dialog, [&] {
        dialog.setFocus();  // no push button has the focus: Enter asks for IDOK
        QTest::keyClick(&dialog, Qt::Key_Return);
        // Closing would have set the cancel flag and waited for the worker; neither has happened.
        EXPECT_TRUE(m_pWorker->waits.empty());
        EXPECT_EQ(dialog.Context()->m_bCancel.load(), 0);
        // A dialog that Enter ended leaves its modal loop before this runs.
        QTimer::singleShot(0, &dialog, [&] {
            stillModal = dialog.IsModal();
            PostFromWorker(*m_pWorker, WM_INSPECTION_END, 2);
            QCoreApplication::processEvents();
            dialog.Controls().Click(IDC_INSPECTION_BUTTON);
        });
    });
    EXPECT_TRUE(stillModal);
    EXPECT_EQ(code, ui::IDCANCEL);
}

TEST_F(DialogInspectionInpTest, GivenUpWaitClosesAnywayAndTheContextOutlivesTheDialog) {
    m_pWorker->endsInTime = false;
    // Declared outside the block so that it keeps the context alive once the dialog is destroyed.
    std::shared_ptr<S_INSPECTION_CONTEXT> context;
    {
        CDialogInspectionInp dialog(FakeStarter(m_pWorker), platform::UiLanguage::English);
        EXPECT_EQ(Run(dialog, [&] { dialog.Controls().Click(IDC_INSPECTION_BUTTON); }),
                  ui::IDCANCEL);
        EXPECT_FALSE(dialog.WorkerEnded());
        context = dialog.Context();
    }
    // Its run stays its own: what it records never reaches the program's result.
    {
        const std::lock_guard lock(context->m_lock);
        // Any value but 0 would do: if the dialog's run wrote into the shared result, it would
        // show up there.
        context->m_result.maxTrack = 7;
    }
    EXPECT_EQ(GetInspectionResult().maxTrack, 0);
    // The late worker still finds its context, its lock and its picture; its messages reach
    // no dialog.
    ASSERT_TRUE(context);
    EXPECT_EQ(context->m_bCancel.load(), 1);
    {
        const std::lock_guard lock(context->m_lock);
        DrawInspectionGraph(context->m_dcGraph, context->m_result, true);
    }
    context->window->Post(WM_INSPECTION_END, 0, 0);
    context->window->Post(WM_INSPECTION_PAINT, 0, 0);
    // A message wrongly queued for the destroyed dialog would be delivered here.
    QCoreApplication::processEvents();

    // A finished check whose worker then hangs still closes with IDOK.
    auto worker = std::make_shared<S_FAKE_WORKER_STATE>();
    // The end code was settled by the end message, so giving up the wait does not turn it into
    // IDCANCEL.
    worker->endsInTime = false;
    CDialogInspectionInp finished(FakeStarter(worker), platform::UiLanguage::English);
    EXPECT_EQ(Run(finished,
                  [&] {
                      PostFromWorker(*worker, WM_INSPECTION_END, 0);
                      QCoreApplication::processEvents();
                      finished.Controls().Click(IDC_INSPECTION_BUTTON);
                  }),
              ui::IDOK);
}

TEST_F(DialogInspectionInpTest, WithoutAWorkerClosingDoesNotWait) {
    m_pWorker->refuseToStart = true;
    CDialogInspectionInp dialog(FakeStarter(m_pWorker), platform::UiLanguage::English);
    EXPECT_EQ(Run(dialog, [&] { dialog.Controls().Click(IDC_INSPECTION_BUTTON); }), ui::IDCANCEL);
    EXPECT_FALSE(dialog.HasWorker());
    EXPECT_TRUE(m_pWorker->waits.empty());
}

TEST_F(DialogInspectionInpTest, PictureControlShowsTheOffScreenImage) {
    CDialogInspectionInp dialog(FakeStarter(m_pWorker), platform::UiLanguage::English);
    Run(dialog, [&] {
        const QRgb blue = qRgb(0, 0, 255);
        {
            // What the animation thread does: draw into m_dcGraph under the lock.
            const std::lock_guard lock(dialog.Context()->m_lock);
            dialog.Context()->m_dcGraph.Fill(blue);
        }
        // Tells the dialog that the buffer has changed, sent after the lock is given back so that
        // the repaint does not run while the test holds it.
        PostFromWorker(*m_pWorker, WM_INSPECTION_PAINT, 0);
        QCoreApplication::processEvents();
        QWidget* picture = dialog.QtControls().GetWidget(IDC_INSPECTION_PICTURE);
        ASSERT_NE(picture, nullptr);
        const QImage shown = picture->grab().toImage();
        EXPECT_EQ(shown.pixel(20, 20), blue);
        // Only the picture's size is copied.
        if (shown.width() > kDiscPictureWidth + 2) {
            // The control may be wider than the picture. The condition above keeps the sampled
            // column, kDiscPictureWidth + 1, within the grabbed image.
            EXPECT_NE(shown.pixel(kDiscPictureWidth + 1, 20), blue);
        }
        dialog.Controls().Click(IDC_INSPECTION_BUTTON);
    });
}

}  // namespace

namespace {

// libpng reads the disc picture as Qt does, and the window shows the buffer's own pixels.
TEST(DiscPictureInTheWindowTest, LibpngAndQtDecodeItAlike) {
    const std::span<const std::uint8_t> png = resources::DiscPicturePng();
    // Converted to the format of the wrapped buffer, as QImage's comparison also takes images of
    // different formats as unequal.
    const QImage decodedByQt = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG")
                                   .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(decodedByQt.isNull());
    const QImage wrapped = platform::WrapPixelBuffer(GetDiscPicture());
    // The same address, not just equal pixels: the wrapper makes no copy, so the buffer must
    // outlive it and GetDiscPicture must return the same one at each call.
    EXPECT_EQ(wrapped.constBits(),
              reinterpret_cast<const uchar*>(GetDiscPicture().Pixels().data()));
    EXPECT_EQ(wrapped, decodedByQt);
}

}  // namespace
