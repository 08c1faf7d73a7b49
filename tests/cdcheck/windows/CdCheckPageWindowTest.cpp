// SPDX-License-Identifier: GPL-3.0-or-later
// The CD check page's window on the offscreen platform: the real progress dialog over a
// stand-in worker, the coloured report in the rich edit and the result picture.
#include <gtest/gtest.h>

#include "tests/cdcheck/windows/ExampleDisc.h"

#include <QCoreApplication>
#include <QImage>
#include <QPalette>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeCdCheckWorker.h"
#include "cdcheck/model/CdCheckGraph.h"
#include "cdcheck/model/CdCheckResult.h"
#include "cdcheck/windows/CdCheckPage.h"
#include "cdcheck/windows/CdCheckProgressDialog.h"
#include "pages/common/PageWindow.h"
#include "platform/locale/Locale.h"
#include "platform/ui/Prompt.h"
#include "resources/dialogs/ControlIds.h"

namespace {

using cdcheck_test::FakeStarter;
using cdcheck_test::PostFromWorker;
using cdcheck_test::S_FAKE_WORKER_STATE;

// One piece of the rich edit's document with the colour it was given, if any.
struct S_SHOWN_PIECE {
    std::string text;
    // Empty when the text was given no colour of its own, which is different from an explicit
    // black.
    std::optional<QColor> color;
};

// Walks the document paragraph by paragraph and lists each stretch of like-formatted text;
// paragraph breaks end a piece and do not appear in it.
std::vector<S_SHOWN_PIECE> ShownPieces(const QTextEdit& edit) {
    std::vector<S_SHOWN_PIECE> pieces;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            std::optional<QColor> color;
            // An unset foreground reads back as a black brush, so without this test plain text
            // would look like the black letter of a level A track.
            if (fragment.charFormat().hasProperty(QTextFormat::ForegroundBrush)) {
                color = fragment.charFormat().foreground().color();
            }
            pieces.push_back({fragment.text().toStdString(), color});
        }
    }
    return pieces;
}

class InspectionPageWindowTest : public ::testing::Test {
protected:
    InspectionPageWindowTest() {
        GetInspectionResult().Reset();
        GetInspectionResult().revealPosition = kRevealAll;
        m_parent.resize(460, 460);
        m_pWindow = CreateInspectionPage(&m_parent, m_prompt, m_drive, FakeStarter(m_pWorker));
        m_parent.show();
        m_pWindow->show();
        QCoreApplication::processEvents();
    }

    // Presses Start; whileOpen runs inside the progress dialog's modal loop.
    void StartCheck(std::function<void(CDialogInspectionInp&)> whileOpen) {
        // Queued before the click, because Click does not return until the dialog closes; the
        // timer then fires in the dialog's own event loop. The function passed in has to close the
        // dialog.
        QTimer::singleShot(0, m_pWindow, [this, whileOpen = std::move(whileOpen)] {
            ASSERT_NE(FindProgressDialog(), nullptr);
            CDialogInspectionInp* dialog = FindProgressDialog();
            ASSERT_TRUE(dialog->isVisible());
            whileOpen(*dialog);
        });
        m_pWindow->Controls().Click(IDC_CDCHECK_START);
    }

    // The stand-in worker records the example disc and reports a finished check.
    void FinishWithExampleDisc(CDialogInspectionInp& dialog) {
        {
            const std::lock_guard lock(dialog.Context()->m_lock);
            RecordExampleDisc(dialog.Context()->m_result);
        }
        PostFromWorker(*m_pWorker, WM_INSPECTION_END, 0);
        // The end message has to arrive before the click: while the check runs, the same button
        // cancels it, and afterwards it closes the dialog with IDOK.
        QCoreApplication::processEvents();
        dialog.Controls().Click(IDC_INSPECTION_BUTTON);
    }

    // The dialog classes carry no meta-object of their own: look them up by their C++ type.
    CDialogInspectionInp* FindProgressDialog() const {
        for (QWidget* child : m_pWindow->findChildren<QWidget*>()) {
            if (auto* dialog = dynamic_cast<CDialogInspectionInp*>(child)) {
                return dialog;
            }
        }
        return nullptr;
    }

    QTextEdit* Report() const {
        return m_pWindow->QtControls().GetControl<QTextEdit>(IDC_CDCHECK_REPORT);
    }

    platform::CScopedLocaleOverride m_english{platform::kLocaleEnglish};
    std::shared_ptr<S_FAKE_WORKER_STATE> m_pWorker = std::make_shared<S_FAKE_WORKER_STATE>();
    ui::CScriptedPrompt m_prompt;
    CSelectedDrive m_drive;
    // Declared after the prompt and the drive, and so destroyed before them, together with the
    // page created as its child.
    QWidget m_parent;
    pages::CPageWindow* m_pWindow = nullptr;
};

TEST_F(InspectionPageWindowTest, PageIsBuiltWithItsLogicToolTipsAndReportBackground) {
    ASSERT_NE(m_pWindow, nullptr);
    EXPECT_EQ(m_pWindow->GetTemplateId(), 140);
    auto* logic = m_pWindow->LogicAs<CDialogInspection>();
    ASSERT_NE(logic, nullptr);
    EXPECT_TRUE(m_pWindow->Controls().IsChecked(IDC_CDCHECK_FULL));
    EXPECT_TRUE(m_pWindow->QtControls()
                    .GetWidget(IDC_CDCHECK_START)
                    ->toolTip()
                    .contains(QStringLiteral("Starts checking audio CD.")));
    EXPECT_TRUE(m_pWindow->QtControls()
                    .GetWidget(IDC_CDCHECK_QUICK)
                    ->toolTip()
                    .contains(QStringLiteral("Checks disc quickly.")));
    ASSERT_NE(Report(), nullptr);
    EXPECT_EQ(Report()->palette().color(QPalette::Base), m_pWindow->ButtonFaceColor());
}

TEST_F(InspectionPageWindowTest, FinishedCheckFillsTheRichEditWithColouredPieces) {
    StartCheck([this](CDialogInspectionInp& dialog) {
        EXPECT_EQ(dialog.GetMode(), kInspectionFull);
        EXPECT_EQ(Report()->toPlainText().toStdString(), " ");
        FinishWithExampleDisc(dialog);
    });
    EXPECT_EQ(m_pWorker->starts, 1);

    const std::vector<S_SHOWN_PIECE> pieces = ShownPieces(*Report());
    ASSERT_GE(pieces.size(), 8u);
    // "\r\n" becomes a paragraph break: the orange level name is one fragment.
    EXPECT_EQ(pieces[0].text, "Result : ");
    EXPECT_FALSE(pieces[0].color);
    EXPECT_EQ(pieces[1].text, "Level C");
    EXPECT_EQ(pieces[1].color, QColor(255, 165, 0));
    std::vector<std::pair<std::string, QColor>> letters;
    for (const S_SHOWN_PIECE& piece : pieces) {
        // The level in the heading is coloured too, but "Level C" is seven characters long; the
        // one-letter test leaves just the letters of the tracks.
        if (piece.color && piece.text.size() == 1) {
            letters.emplace_back(piece.text, *piece.color);
        }
    }
    const std::vector<std::pair<std::string, QColor>> expected = {
        {"A", QColor(0, 0, 0)}, {"C", QColor(255, 165, 0)}, {"B", QColor(0, 240, 0)}};
    EXPECT_EQ(letters, expected);
    EXPECT_TRUE(Report()->toPlainText().startsWith(QStringLiteral("Result : Level C\nLow")));
    EXPECT_TRUE(Report()->toPlainText().endsWith(QStringLiteral("  Track 03 \t: B\n")));
    EXPECT_EQ(Report()->textCursor().position(), 0);

    // The page's picture shows the dots of the check.
    ASSERT_FALSE(GetInspectionResult().levelC.empty());
    // The worker recorded into the run's own result, so finding its dots here shows that the page
    // took that result over.
    const CInspectionResult::CNgData dot = GetInspectionResult().levelC.front();
    const QImage shown = m_pWindow->QtControls().GetWidget(IDC_CDCHECK_PICTURE)->grab().toImage();
    // Three pixels in from the dot's top left corner, so the sample falls inside the dot and not
    // on its edge.
    EXPECT_EQ(shown.pixel(dot.x + 3, dot.y + 3), qRgb(255, 165, 0));
}

TEST_F(InspectionPageWindowTest, QuickCancelledCheckShowsCanceledAndDriveChangeClears) {
    m_pWindow->Controls().Click(IDC_CDCHECK_QUICK);
    StartCheck([](CDialogInspectionInp& dialog) {
        EXPECT_EQ(dialog.GetMode(), kInspectionQuick);
        dialog.Controls().Click(IDC_INSPECTION_BUTTON);
    });
    EXPECT_EQ(m_pWorker->modeAtStart, kInspectionQuick);
    EXPECT_EQ(Report()->toPlainText().toStdString(), "Checking was canceled.");
    m_pWindow->Logic()->OnDriveChanged();
    EXPECT_EQ(Report()->toPlainText().toStdString(), " ");

    // A disc that is not available also leaves "Checking was canceled.".
    StartCheck([this](CDialogInspectionInp& dialog) {
        // Code 1 changes the dialog's message but still ends it with IDCANCEL, hence the same text
        // on the page as after a cancel.
        PostFromWorker(*m_pWorker, WM_INSPECTION_END, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.Controls().GetText(IDC_INSPECTION_MESSAGE), "This disc is not available.");
        dialog.Controls().Click(IDC_INSPECTION_BUTTON);
    });
    EXPECT_EQ(Report()->toPlainText().toStdString(), "Checking was canceled.");
}

// The page may repaint behind the modal dialog while the worker records samples into the run's
// own result (under ThreadSanitizer this shows that the two share nothing unguarded).
TEST_F(InspectionPageWindowTest, PagePaintsWhileTheCheckRecordsSamples) {
    StartCheck([this](CDialogInspectionInp& dialog) {
        std::shared_ptr<S_INSPECTION_CONTEXT> context = dialog.Context();
        std::atomic<bool> stop{false};
        std::promise<void> started;
        // The context is captured as a shared pointer and held by the thread itself; stop and
        // started live on this stack, so the thread must be joined before the function returns.
        std::thread worker([context, &stop, &started] {
            S_RAW_DATA sample{};
            sample.isMeasured = 1;
            sample.level = kLevelD;
            for (int i = 0; !stop.load(); ++i) {
                {
                    // A reset and the sample after it share one hold of the lock. Once the first
                    // pass is done, the result therefore has a level D sample whenever the lock is
                    // free, which the final expectation needs.
                    const std::lock_guard lock(context->m_lock);
                    CInspectionResult& result = context->m_result;
                    if (result.levelD.size() >= 5000) {
                        result.Reset();  // keeps the lists reallocating, bounds the memory
                    }
                    // Runs from 25.0 up to 57.9 in steps of 0.1 and then starts over; the tracks
                    // go round from 1 to 12.
                    sample.radius = 25.0 + (i % 330) * 0.1;
                    sample.track = static_cast<std::uint8_t>(1 + i % 12);
                    result.AddSample(sample);
                    // Reset sets this back to 0, so the highest track is worked out again with
                    // each sample.
                    result.maxTrack = std::max<int>(result.maxTrack, sample.track);
                }
                // A promise can be fulfilled once; a second set_value would throw.
                if (i == 0) {
                    started.set_value();
                }
            }
        });
        // Without this wait all the frames could be painted before the thread records its first
        // sample.
        started.get_future().wait();
        QWidget* picture = m_pWindow->QtControls().GetWidget(IDC_CDCHECK_PICTURE);
        for (int frame = 0; frame < 30; ++frame) {
            static_cast<void>(picture->grab());
        }
        // Stop comes before join, or join would wait forever; the thread is gone before the end
        // message, so the result no longer changes when the page takes it.
        stop.store(true);
        worker.join();
        PostFromWorker(*m_pWorker, WM_INSPECTION_END, 0);
        QCoreApplication::processEvents();
        dialog.Controls().Click(IDC_INSPECTION_BUTTON);
    });
    EXPECT_TRUE(Report()->toPlainText().startsWith(QStringLiteral("Result : Level D")));
}

}  // namespace
