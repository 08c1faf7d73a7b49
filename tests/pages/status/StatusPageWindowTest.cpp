// SPDX-License-Identifier: GPL-3.0-or-later
// The status page's window: the indicator in place of control 1022, the timer, the tool tips
// and the repaint on each active tick.
#include "pages/status/StatusPageWindow.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "StatusTestSupport.h"
#include "pages/common/PageWindow.h"
#include "pages/status/DialogStatusM07R.h"
#include "pages/status/ErrorIndicator.h"
#include "platform/ui/Prompt.h"
#include "resources/strings/StringTable.h"

namespace {

// Counts the paints of the widget it watches.
class CPaintCounter : public QObject {
public:
    int m_nPaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++m_nPaints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The main window's stand-in: records the keys its pages pass on.
class CParentWindow : public QWidget {
public:
    int m_nEscapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            ++m_nEscapes;
        }
    }
};

class StatusPageWindowTest : public ::testing::Test {
protected:
    StatusPageWindowTest() {
        m_parent.resize(420, 480);
        m_pWindow = CreateStatusPage(&m_parent, m_prompt, m_drives.SelectedDrive());
    }

    // Shows the page and lets the offscreen window become exposed (no waiting).
    void ShowPage() {
        m_parent.show();
        m_pWindow->show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(m_parent.windowHandle() != nullptr && m_parent.windowHandle()->isExposed());
    }

    status_test::CStatusDrives m_drives;
    ui::CScriptedPrompt m_prompt;
    CParentWindow m_parent;
    pages::CPageWindow* m_pWindow = nullptr;
};

TEST_F(StatusPageWindowTest, BuildsTheIndicatorTimerAndToolTips) {
    ASSERT_NE(m_pWindow, nullptr);
    EXPECT_EQ(m_pWindow->parentWidget(), &m_parent);
    EXPECT_TRUE(m_pWindow->isHidden());
    auto* logic = m_pWindow->LogicAs<CDialogStatusM07R>();
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(g_pStatusPage, logic);

    auto* indicator = m_pWindow->QtControls().GetControl<CErrorIndicator>(1022);
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->GetLevel(), 0);
    EXPECT_EQ(ui::DialogGeometry(*indicator, *m_pWindow),
              m_pWindow->MapDialogRect({102, 24, 78, 12}));

    EXPECT_TRUE(m_pWindow->IsTimerActive(0));
    EXPECT_EQ(m_pWindow->GetTimerInterval(0), 1000);
    EXPECT_EQ(indicator->toolTip().simplified().toStdString(), resources::LoadString(220));
    EXPECT_FALSE(m_pWindow->QtControls().GetWidget(1013)->toolTip().isEmpty());
}

TEST_F(StatusPageWindowTest, ActiveTickRepaintsTheIndicatorWithTheNewLevel) {
    ShowPage();
    auto* indicator = m_pWindow->QtControls().GetControl<CErrorIndicator>(1022);
    ASSERT_NE(indicator, nullptr);
    CPaintCounter counter;
    indicator->installEventFilter(&counter);
    auto* logic = m_pWindow->LogicAs<CDialogStatusM07R>();

    m_drives.SetCounters('D', 4, 100, 18000);
    logic->OnTimer(0);  // the Status tab was never selected
    EXPECT_EQ(counter.m_nPaints, 0);
    EXPECT_EQ(indicator->GetLevel(), 0);

    g_bStatusPageActive = true;
    logic->OnTimer(0);
    EXPECT_EQ(indicator->GetLevel(), 8);
    EXPECT_GE(counter.m_nPaints, 1);  // painted during the tick, not later
    const QImage painted = indicator->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(painted, RenderErrorIndicator(indicator->size(), 8));

    // The quality word is drawn in red while the level is 8, in black afterwards. It is a
    // read-only value the Tab key reaches, named by the indicator's label and described by the
    // level; the indicator reads as that level and word and takes no focus.
    auto* word = m_pWindow->QtControls().GetControl<QLineEdit>(1065);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->text(), "Fatal");
    word->repaint();
    EXPECT_EQ(word->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_TRUE(word->isReadOnly());
    EXPECT_NE(word->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_EQ(indicator->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* wordAccessible = QAccessible::queryAccessibleInterface(word);
    QAccessibleInterface* indicatorAccessible = QAccessible::queryAccessibleInterface(indicator);
    EXPECT_EQ(wordAccessible->text(QAccessible::Name).toStdString(), "Error Indicator");
    EXPECT_EQ(wordAccessible->text(QAccessible::Description).toStdString(), "8 of 8");
    EXPECT_EQ(indicatorAccessible->text(QAccessible::Name).toStdString(), "Error Indicator");
    EXPECT_EQ(indicatorAccessible->text(QAccessible::Value).toStdString(), "8 of 8, Fatal");

    m_drives.SetCounters('D', 1, 10000, 0);
    logic->OnTimer(0);
    EXPECT_EQ(indicator->GetLevel(), 1);
    EXPECT_EQ(word->text(), "Better");
    word->repaint();
    EXPECT_EQ(word->palette().color(QPalette::Text), QColor(0, 0, 0));
    EXPECT_EQ(wordAccessible->text(QAccessible::Description).toStdString(), "1 of 8");
    EXPECT_EQ(indicatorAccessible->text(QAccessible::Value).toStdString(), "1 of 8, Better");
}

TEST_F(StatusPageWindowTest, EscapeStaysOnThePage) {
    ShowPage();
    QTest::keyClick(m_pWindow, Qt::Key_Escape);
    EXPECT_EQ(m_parent.m_nEscapes, 0);
    EXPECT_TRUE(m_pWindow->isVisible());
}

}  // namespace
