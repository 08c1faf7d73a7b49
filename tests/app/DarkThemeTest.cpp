// SPDX-License-Identifier: GPL-3.0-or-later
// The window under a dark theme (a dark face and base in the application's palette): the
// controls whose colours are fixed for a light face (the quality word, the CD check's report
// and picture) keep the light palette those colours were chosen for; everything else follows
// the theme, the status page's other texts too (its fixed black is for a light face); under a
// light theme nothing changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QTabBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "app/MainWindow.h"
#include "cdcheck/model/CdCheckResult.h"
#include "pages/status/DialogStatusM07R.h"
#include "resources/dialogs/ControlIds.h"
#include "tests/app/AppTestSupport.h"

namespace {

using app_test::CScopedDrives;

// WCAG's contrast ratio of two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& color) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette DarkPalette() {
    QPalette palette(QColor(0x35, 0x35, 0x35));  // face
    palette.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    return palette;
}

class DarkThemeTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = QApplication::palette(); }
    void TearDown() override {
        QApplication::setPalette(m_saved);
        GetInspectionResult().Reset();
    }
    QPalette m_saved;
};

// The colour most pixels of a picture of widget have: its background.
QColor Background(QWidget& widget) {
    const QImage picture = widget.grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            ++counts[picture.pixel(x, y)];
        }
    }
    return QColor(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                      return a.second < b.second;
                  })->first);
}

TEST_F(DarkThemeTest, FixedColoursKeepTheLightFaceTheyWereChosenFor) {
    QApplication::setPalette(DarkPalette());
    CScopedDrives drives(emu::InstantBuiltInProfile());
    CHalvernDriveUtilityWindow window;
    window.Create(nullptr);
    window.show();
    QApplication::processEvents();
    QTabBar* tabs = window.QtControls().GetControl<ui::CTabControl>(IDC_PAGE_TABS)->TabBar();

    // The quality word in its fixed colours: black, and red at level 8.
    tabs->setCurrentIndex(app::kPageStatus);
    pages::CPageWindow* status = window.PageWindow(app::kPageStatus);
    auto* word = status->QtControls().GetControl<QLineEdit>(IDC_STATUS_QUALITY_WORD);
    ASSERT_NE(word, nullptr);
    drives.Drive('D').SetCounters({400, 10000, 0});
    status->Logic()->OnTimer(0);
    QApplication::processEvents();
    if (const char* folder = std::getenv("HALVERN_DARK_PICTURES")) {
        window.grab().save(QString::fromUtf8(folder) + "/dark-status.png");
    }
    ASSERT_EQ(word->text().toStdString(), "Fatal");
    EXPECT_GE(Contrast(word->palette().color(QPalette::Text), Background(*word)), 3.0);
    // As the window shows it, not only the control on its own.
    const QImage shown = window.grab().toImage();
    const QPoint inWord = word->mapTo(&window, QPoint(1, word->height() / 2));
    EXPECT_GT(shown.pixelColor(inWord).lightness(), 200);
    EXPECT_EQ(word->palette().color(QPalette::Text), QColor(255, 0, 0));
    drives.Drive('D').SetCounters({1, 10000, 0});
    status->Logic()->OnTimer(0);
    QApplication::processEvents();
    EXPECT_EQ(word->palette().color(QPalette::Text), QColor(0, 0, 0));
    EXPECT_GE(Contrast(QColor(0, 0, 0), Background(*word)), 7.0);

    // The report's default text and its "Level A" are black on the light face.
    tabs->setCurrentIndex(app::kPageCdCheck);
    pages::CPageWindow* cdcheck = window.PageWindow(app::kPageCdCheck);
    auto* report = cdcheck->QtControls().GetControl<QTextEdit>(IDC_CDCHECK_REPORT);
    ASSERT_NE(report, nullptr);
    report->setPlainText("Result : Level A");
    QApplication::processEvents();
    EXPECT_GE(Contrast(QColor(0, 0, 0), Background(*report->viewport())), 7.0);
    EXPECT_GE(Contrast(report->palette().color(QPalette::Text), Background(*report->viewport())),
              7.0);
    QWidget* picture = cdcheck->QtControls().GetWidget(IDC_CDCHECK_PICTURE);
    EXPECT_GT(picture->palette().color(QPalette::Window).lightness(), 200);
    if (const char* folder = std::getenv("HALVERN_DARK_PICTURES")) {
        window.grab().save(QString::fromUtf8(folder) + "/dark-cdcheck.png");
    }

    // The rest follows the theme: the page's other texts are not black on the dark face.
    QWidget* label = status->QtControls().GetWidget(IDC_STATUS_SECTOR_COUNT_LABEL);
    label->repaint();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(window.palette().color(QPalette::Button), QColor(0x35, 0x35, 0x35));
    EXPECT_EQ(status->palette().color(QPalette::Button), QColor(0x35, 0x35, 0x35));
    window.hide();
}

TEST_F(DarkThemeTest, ALightThemeKeepsItsOwnPalette) {
    CScopedDrives drives(emu::InstantBuiltInProfile());
    CHalvernDriveUtilityWindow window;
    window.Create(nullptr);
    window.show();
    QApplication::processEvents();
    const QPalette theme = QApplication::palette();
    auto* report = window.PageWindow(app::kPageCdCheck)
                       ->QtControls()
                       .GetControl<QTextEdit>(IDC_CDCHECK_REPORT);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->palette().color(QPalette::Text), theme.color(QPalette::Text));
    EXPECT_EQ(report->palette().color(QPalette::Base), theme.color(QPalette::Button));
    auto* word = window.PageWindow(app::kPageStatus)
                     ->QtControls()
                     .GetControl<QLineEdit>(IDC_STATUS_QUALITY_WORD);
    EXPECT_FALSE(word->autoFillBackground());
    window.hide();
}

}  // namespace
