// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogPage.h"
#include "platform/ui/ShellOpen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using ui::BN_CLICKED;
using ui::IDCANCEL;
using ui::IDOK;

// A page that records what reaches its hooks.
class CRecordingPage : public ui::CDialogPage {
public:
    using CDialogPage::CDialogPage;

    // The counters and vectors record what the hooks receive. The flags among them are switches
    // that a test sets before the action they should influence.
    int m_nInits = 0;
    int m_nPosChanges = 0;
    int m_nCancels = 0;
    int m_nFramePaints = 0;
    bool m_bSwallowCancel = false;
    // The value OnCommand returns: true reports the command as handled, false leaves it to the
    // default routing, through which IDOK ends a dialog.
    bool m_bHandleCommands = true;
    bool m_bEndInInit = false;
    // Read only when the page asks for a colour, so changing it shows no effect until the control
    // is redrawn.
    bool m_bRedText = false;
    std::vector<std::pair<int, int>> m_commands;
    std::vector<int> m_timers;
    std::vector<std::tuple<int, std::intptr_t, std::intptr_t>> m_messages;

protected:
    bool OnInitDialog() override {
        ++m_nInits;
        // Writing to a control here lets a test prove that the controls already exist when the
        // hook runs: it reads the blank back afterwards.
        Controls().SetText(1065, " ");
        if (m_bEndInInit) {
            EndDialog(7);
        }
        return true;
    }
    bool OnCommand(int id, int notification) override {
        m_commands.emplace_back(id, notification);
        return m_bHandleCommands;
    }
    bool OnCancel() override {
        ++m_nCancels;
        // When the cancel is swallowed the base class is not called at all, so neither of its
        // reactions happens: a modal dialog does not end and a child page does not pass the key
        // on.
        return m_bSwallowCancel || CDialogPage::OnCancel();
    }
    void OnWindowPosChanged() override { ++m_nPosChanges; }
    void OnTimer(int timerId) override { m_timers.push_back(timerId); }
    std::optional<QColor> OnControlTextColor(int id) override {
        if (id == 1065 && m_bRedText) {
            return QColor(255, 0, 0);
        }
        // No value means the control keeps its normal colour.
        return std::nullopt;
    }
    void OnPaintControl(int id, QPainter&) override {
        // Only the static frame of template 142 is counted, so paints of other controls cannot
        // satisfy the test.
        if (id == 1094) {
            ++m_nFramePaints;
        }
    }
    void OnUserMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override {
        m_messages.emplace_back(message, wParam, lParam);
    }
};

// Parent window that records the keys its children pass on.
class CKeyRecorder : public QWidget {
public:
    std::vector<int> m_keys;

protected:
    // A key event arrives accepted and the base class is not called, so it stops here and goes no
    // further up.
    void keyPressEvent(QKeyEvent* event) override { m_keys.push_back(event->key()); }
};

// Gives up after 100 rounds, so a condition that never comes true fails the test instead of
// hanging it. Nothing is reported to the caller, which has to check its condition again.
void ProcessEventsUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 100 && !done(); ++round) {
        QCoreApplication::processEvents();
    }
}

// Builds page as a child of parent, then shows both.
bool CreateAndShow(CRecordingPage& page, QWidget& parent) {
    // The controls must exist before anything is shown. Create leaves the page hidden, so it needs
    // its own show besides the parent's.
    if (!page.Create(&parent)) {
        return false;
    }
    parent.show();
    page.show();
    return true;
}

TEST(DialogPage, ChildPageIsBuiltHiddenAndInitialisedOnce) {
    QWidget parent;
    CRecordingPage page(139, platform::UiLanguage::English);
    EXPECT_EQ(page.GetTemplateId(), 139);
    EXPECT_TRUE(page.Create(&parent));
    // A second Create is refused and must not run OnInitDialog again; the count below stays at 1.
    EXPECT_FALSE(page.Create(&parent));
    EXPECT_EQ(page.m_nInits, 1);
    EXPECT_EQ(page.parentWidget(), &parent);
    EXPECT_TRUE(page.isHidden());
    // Building the page sets its size, but that is not reported as a change.
    EXPECT_EQ(page.m_nPosChanges, 0);
    EXPECT_EQ(page.Controls().GetText(1065), " ");
    // 195 by 208 is the template's size in dialog units. Mapping it through the page avoids pixel
    // numbers that would depend on the font.
    EXPECT_EQ(page.size(), page.MapDialogRect({0, 0, 195, 208}).size());
    EXPECT_NE(page.QtControls().GetControl<QLabel>(1079), nullptr);

    // An id without a template makes Create fail and leaves the page unbuilt.
    CRecordingPage unknown(4711);
    EXPECT_FALSE(unknown.Create(&parent));
    EXPECT_FALSE(unknown.IsBuilt());
}

// The settings pages re-read the drive whenever their window is shown, hidden or moved.
TEST(DialogPage, WindowPosChangesAreReportedOncePerChange) {
    QWidget parent;
    CRecordingPage page(138, platform::UiLanguage::English);
    ASSERT_TRUE(page.Create(&parent));
    parent.show();
    // Position and size change together here and still count once. The page itself is hidden at
    // this point, so changes are reported for a hidden page too.
    page.MoveWindow(QRect(10, 30, 300, 320));
    EXPECT_EQ(page.m_nPosChanges, 1);
    EXPECT_EQ(page.geometry(), QRect(10, 30, 300, 320));
    page.show();
    EXPECT_EQ(page.m_nPosChanges, 2);
    page.show();  // already shown
    EXPECT_EQ(page.m_nPosChanges, 2);
    page.hide();
    EXPECT_EQ(page.m_nPosChanges, 3);
    // setVisible counts like show and makes it 4; the move after it makes it 5.
    page.setVisible(true);
    page.move(12, 30);
    EXPECT_EQ(page.m_nPosChanges, 5);
    // Hiding the parent hides the page without changing its own flag.
    parent.hide();
    EXPECT_EQ(page.m_nPosChanges, 5);
}

TEST(DialogPage, ClicksReachOnCommandAndIdOkEndsAModalDialog) {
    QWidget parent;
    CRecordingPage page(138, platform::UiLanguage::English);
    ASSERT_TRUE(CreateAndShow(page, parent));
    auto* on = page.QtControls().GetControl<QCheckBox>(1007);
    ASSERT_NE(on, nullptr);
    // The click goes to the indicator near the left edge, because a check box does not react to
    // clicks on the empty space beyond its text.
    QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(4, on->height() / 2));
    // Choosing an entry that does not exist sends no command. The expected list therefore holds a
    // single CBN_SELCHANGE, from the second attempt.
    page.Controls().Choose(1000, 0);  // no entries yet
    page.Controls().AddEntry(1000, "OFF");
    page.Controls().Choose(1000, 0);
    EXPECT_EQ(page.m_commands,
              (std::vector<std::pair<int, int>>{{1007, BN_CLICKED}, {1000, ui::CBN_SELCHANGE}}));

    // The version dialog has no handler of its own: IDOK ends it through the default routing.
    CRecordingPage about(100, platform::UiLanguage::English);
    about.m_bHandleCommands = false;
    // DoModal blocks in its own event loop, so the click is queued beforehand and runs once that
    // loop turns. The same pattern drives the other modal tests.
    QTimer::singleShot(0, &about, [&about] { about.Controls().Click(IDOK); });
    EXPECT_EQ(about.DoModal(&parent), IDOK);
    EXPECT_EQ(about.m_nInits, 1);
    EXPECT_TRUE(about.isHidden());
    EXPECT_EQ(about.windowTitle(), "Version Information Halvern BD Drive Utilit");
    EXPECT_TRUE(about.isWindow());
}

TEST(DialogPage, EscapeEndsAModalDialogButAChildPageMayPassItOn) {
    CRecordingPage dialog(142, platform::UiLanguage::English);
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_nCancels, 1);

    // The close box is the same cancel action.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
    // The same object runs modally a second time. The cancel count goes on to 2 while the controls
    // stay initialised once.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_nCancels, 2);
    EXPECT_EQ(dialog.m_nInits, 1);

    // A dialog may end before it is shown.
    CRecordingPage early(100, platform::UiLanguage::English);
    // No timer is queued for this dialog: if the result set during OnInitDialog were lost, DoModal
    // would keep waiting.
    early.m_bEndInInit = true;
    EXPECT_EQ(early.DoModal(), 7);

    CKeyRecorder parent;
    CRecordingPage page(139, platform::UiLanguage::English);
    ASSERT_TRUE(CreateAndShow(page, parent));
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_EQ(page.m_nCancels, 1);
    EXPECT_EQ(parent.m_keys, std::vector<int>{Qt::Key_Escape});  // passed on
    // With the cancel swallowed the hook still runs, so the count rises to 2, but the parent's
    // list stays at one key.
    page.m_bSwallowCancel = true;                                // the status page's choice
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_EQ(page.m_nCancels, 2);
    EXPECT_EQ(parent.m_keys.size(), 1u);
    EXPECT_FALSE(page.isHidden());
}

TEST(DialogPage, TimersTickIntoOnTimer) {
    QWidget parent;
    CRecordingPage page(139, platform::UiLanguage::English);
    ASSERT_TRUE(page.Create(&parent));
    // Zero is a valid timer id, and -1 as an interval is what marks a timer that is not running.
    page.SetTimer(0, 1000);
    EXPECT_TRUE(page.IsTimerActive(0));
    EXPECT_EQ(page.GetTimerInterval(0), 1000);
    page.SetTimer(0, 500);  // restarting replaces the period
    EXPECT_EQ(page.GetTimerInterval(0), 500);
    page.KillTimer(0);
    EXPECT_FALSE(page.IsTimerActive(0));
    EXPECT_EQ(page.GetTimerInterval(0), -1);

    page.SetTimer(5, 0);  // due at once: no real waiting
    ProcessEventsUntil([&] { return !page.m_timers.empty(); });
    page.KillTimer(5);
    ASSERT_FALSE(page.m_timers.empty());
    // The timer repeats until it is killed and may have ticked more than once, so only the first
    // entry is checked and not the number of entries.
    EXPECT_EQ(page.m_timers.front(), 5);
}

TEST(DialogPage, ControlColourHookColoursTheTextAtPaintTime) {
    QWidget parent;
    CRecordingPage page(139, platform::UiLanguage::English);
    ASSERT_TRUE(CreateAndShow(page, parent));
    // Painting starts once the offscreen window is exposed.
    ProcessEventsUntil([&] { return parent.windowHandle()->isExposed(); });
    auto* word = page.QtControls().GetControl<QLabel>(1065);
    ASSERT_NE(word, nullptr);
    // The normal colour depends on the palette in use, so it is read before the switch is set and
    // serves as the reference for the way back.
    const QColor normal = word->palette().color(QPalette::Active, QPalette::WindowText);
    EXPECT_NE(normal, QColor(255, 0, 0));

    page.m_bRedText = true;
    page.Controls().SetText(1065, "Fatal");
    // The palette is read directly after this call without running events, so the new colour has
    // to be in place when RedrawControl returns.
    page.RedrawControl(1065);
    EXPECT_EQ(word->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
    // Other labels keep their colour.
    EXPECT_EQ(page.QtControls().GetControl<QLabel>(1079)->palette().color(QPalette::WindowText),
              normal);

    page.m_bRedText = false;
    page.RedrawControl(1065);
    EXPECT_EQ(word->palette().color(QPalette::Active, QPalette::WindowText), normal);
    // Static controls are drawn on the button face.
    EXPECT_EQ(page.palette().color(QPalette::Window), page.ButtonFaceColor());
    // A child widget fills its background from its palette only with this flag set; the colour
    // alone would not be painted.
    EXPECT_TRUE(page.autoFillBackground());
}

TEST(DialogPage, StaticFramesAskThePageToPaint) {
    CRecordingPage dialog(142, platform::UiLanguage::English);
    QTimer::singleShot(0, &dialog, [&dialog] {
        // The redraw is requested before the dialog ends. The normal first paint may count as
        // well, hence at least one paint and not exactly one.
        dialog.RedrawControl(1094);
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_GE(dialog.m_nFramePaints, 1);
}

TEST(DialogPage, ToolTipsWrapAtTheMaximumWidthSetLater) {
    QWidget parent;
    CRecordingPage page(138, platform::UiLanguage::English);
    ASSERT_TRUE(page.Create(&parent));
    const std::string text =
        "The drive will keep spinning in low speed to avoid operational and fan noise.";
    page.AddToolTip(1003, text);
    page.AddToolTip(1004, "Quiet");
    EXPECT_EQ(page.QtControls().GetWidget(1003)->toolTip(), QString::fromStdString(text));
    // The width is set after the texts were added, so the page has to wrap the tips it already
    // holds. The short one fits and stays as it was.
    page.SetToolTipMaxWidth(120);
    const QString wrapped = page.QtControls().GetWidget(1003)->toolTip();
    EXPECT_TRUE(wrapped.contains('\n'));
    EXPECT_EQ(page.QtControls().GetWidget(1004)->toolTip(), "Quiet");
    page.AddToolTip(4711, "nobody");  // unknown ids are ignored
}

TEST(DialogPage, MessagesPostedFromAnotherThreadArriveOnThePagesThread) {
    ui::CMessagePoster poster;
    EXPECT_FALSE(poster.Post(0x8100));  // bound to no page
    {
        QWidget parent;
        CRecordingPage page(142, platform::UiLanguage::English);
        ASSERT_TRUE(page.Create(&parent));
        // The poster is taken on the page's own thread before the worker starts; the worker uses
        // only the poster and never the page.
        poster = page.GetMessagePoster();
        bool posted = false;
        std::thread worker([&] { posted = poster.Post(0x8101, 1, 0x0C03); });
        // Joining before posted is read avoids a race on it, and it also fixes the order: the
        // worker's message is queued before the one posted below.
        worker.join();
        EXPECT_TRUE(posted);
        page.PostUserMessage(0x8103, 42);
        EXPECT_TRUE(page.m_messages.empty());  // queued, not called in place
        ProcessEventsUntil([&] { return page.m_messages.size() == 2; });
        ASSERT_EQ(page.m_messages.size(), 2u);
        EXPECT_EQ(page.m_messages[0],
                  std::make_tuple(0x8101, std::intptr_t{1}, std::intptr_t{0x0C03}));
        EXPECT_EQ(page.m_messages[1], std::make_tuple(0x8103, std::intptr_t{42}, std::intptr_t{0}));
    }
    // The poster outlives the page, which ended with the inner scope, and must report failure
    // instead of reaching for it.
    EXPECT_FALSE(poster.Post(0x8100));  // the page is gone
}

TEST(ShellOpen, AsksTheHandlerAndRefusesWhatIsNoFile) {
    std::vector<std::string> asked;
    ui::SetShellOpenHandler([&asked](const std::string& path) {
        asked.push_back(path);
        return false;
    });
    EXPECT_FALSE(ui::ShellOpenFile("_English.chm"));
    // The handler holds a reference to the local vector and is kept beyond this call, so it has to
    // be removed before the test ends.
    ui::SetShellOpenHandler(nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"_English.chm"});
    // Without a handler a missing file or a directory is never handed on.
    EXPECT_FALSE(ui::ShellOpenFile("no-such-file-here.chm"));
    EXPECT_FALSE(ui::ShellOpenFile("/"));
    EXPECT_FALSE(ui::ShellOpenFile(""));

    // Plain means a single name without path parts. A leading dash does not disqualify a name.
    for (const char* name : {"VKD-M07_English.chm", "_Japanese.chm", "-rf"}) {
        EXPECT_TRUE(ui::IsPlainFileName(name)) << name;
    }
    for (const char* name : {"", ".", "..", "../x.chm", "a/b", "a\\b", "a\nb"}) {
        EXPECT_FALSE(ui::IsPlainFileName(name)) << name;
    }
}

}  // namespace

namespace {

// A picture taller than its control pushes what lies below it down by the difference, so the
// template's gap stays; a rich edit below gives up rows instead, other controls take the
// window's bottom edge with them. A picture that fits moves nothing.
TEST(DialogPageSizeToPicture, ControlsBelowKeepTheirGap) {
    struct S_CASE {
        int templateId;
        int pictureId;
        int belowId;
        bool belowShrinks;
    };
    // In template 142 the control below is a progress bar that moves down whole; in template 140
    // it is a text edit that gives up height.
    for (const S_CASE& testCase : {S_CASE{142, 1094, 1091, false}, S_CASE{140, 1088, 1096, true}}) {
        SCOPED_TRACE(testCase.templateId);
        for (const int extra : {0, 9}) {
            ui::CDialogPage page(testCase.templateId, platform::UiLanguage::English);
            ASSERT_TRUE(page.Create(nullptr));
            QWidget* picture = page.QtControls().GetWidget(testCase.pictureId);
            QWidget* below = page.QtControls().GetWidget(testCase.belowId);
            ASSERT_NE(picture, nullptr);
            ASSERT_NE(below, nullptr);
            // The call below changes these geometries in place, so the old values are copied
            // first.
            const QRect pictureBefore = picture->geometry();
            const QRect belowBefore = below->geometry();
            const QSize pageBefore = page.size();
            // QRect's bottom is the last row inside, so this is one more than the empty rows
            // between: a picture ending at row 49 and a control starting at 55 give 6. The same
            // formula is used afterwards, so the comparison holds.
            const int gap = belowBefore.top() - pictureBefore.bottom();

            page.SizeControlToPicture(testCase.pictureId,
                                      QSize(pictureBefore.width(), pictureBefore.height() + extra));
            EXPECT_EQ(picture->height(), pictureBefore.height() + extra);
            EXPECT_EQ(below->geometry().top() - picture->geometry().bottom(), gap);
            if (testCase.belowShrinks) {
                // With 9 extra rows the edit's top moves down by 9 and its height shrinks by 9, so
                // its bottom and the page stay where they were.
                EXPECT_EQ(below->geometry().bottom(), belowBefore.bottom());
                EXPECT_EQ(page.size(), pageBefore);
            } else {
                EXPECT_EQ(below->height(), belowBefore.height());
                // The control below keeps its height and moves down, so the page must grow by the
                // same number of rows or the control would lose its margin at the bottom.
                EXPECT_EQ(page.height(), pageBefore.height() + extra);
            }
        }
    }
}

}  // namespace
