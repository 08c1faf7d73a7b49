// SPDX-License-Identifier: GPL-3.0-or-later
// Under a real X server with a window manager (tests/support/xdesktop.sh): every top-level
// window's title as the window manager reads it is exactly its template's caption, and the
// message boxes speak the session's language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <functional>

#include "app/AboutDlg.h"
#include "app/HalvernDriveUtilityApp.h"
#include "app/MainWindow.h"
#include "platform/ui/DialogPage.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/QtText.h"
#include "resources/dialogs/ControlIds.h"

namespace {

using platform::UiLanguage;

// The window's _NET_WM_NAME, read by xprop as any other X client would read it.
QString WindowManagerTitle(const QWidget& window) {
    QProcess xprop;
    // The -notype option leaves out the property's type, so the answer has the plain form shown
    // below. The window is named by its X id.
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("-notype"),
                 QStringLiteral("_NET_WM_NAME")});
    // Failures come back as text in angle brackets, so the comparison in the test fails and shows
    // the reason.
    if (!xprop.waitForFinished(10000)) {
        return QStringLiteral("<xprop did not answer>");
    }
    // _NET_WM_NAME = "text", with bytes outside ASCII written as \ooo and \ before " and \.
    const QByteArray line = xprop.readAllStandardOutput().trimmed();
    // Quotes inside the title are escaped but still quotes, so the closing one is searched from
    // the end. With a single quote both searches give the same place, which counts as no title.
    const qsizetype first = line.indexOf('"');
    const qsizetype last = line.lastIndexOf('"');
    if (first < 0 || last <= first) {
        return QStringLiteral("<no title: %1>").arg(QString::fromUtf8(line));
    }
    // Bytes are gathered first and decoded at the end, because one character may span several
    // escapes: "キ" arrives as \343\202\255.
    QByteArray bytes;
    for (qsizetype i = first + 1; i < last; ++i) {
        if (line[i] == '\\' && i + 3 < last && line.mid(i + 1, 3).toInt(nullptr, 8) > 0) {
            bytes.append(static_cast<char>(line.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else if (line[i] == '\\' && i + 1 < last) {
            // The backslash is dropped and the character after it is taken as it stands.
            bytes.append(line[++i]);
        } else {
            bytes.append(line[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

// The title a window should have, straight from the resources. templateId must be one that has a
// template there.
QString Caption(int templateId, UiLanguage language) {
    return ui::ToQString(
        resources::DialogCaption(*resources::FindDialogTemplate(templateId), language));
}

// Runs a modal dialog and calls check on it once it is shown, then closes it.
void CheckModal(ui::CDialogPage& dialog, const std::function<void(ui::CDialogPage&)>& check) {
    // The timer is set first because DoModal does not return until the dialog ends; it fires
    // inside the dialog's own event loop. The captured references hold, since this function is
    // still waiting there.
    QTimer::singleShot(200, [&] {
        check(dialog);
        // Without this DoModal would keep waiting.
        dialog.EndDialog(2);
    });
    dialog.DoModal(nullptr);
}

// The main window is not modal, so it is shown and its events processed by hand; the other two go
// through CheckModal.
TEST(DesktopTitles, EveryWindowShowsItsTemplateCaption) {
    const UiLanguage language = platform::CurrentUiLanguage();
    {
        CHalvernDriveUtilityWindow window;
        window.Create(nullptr);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(WindowManagerTitle(window), Caption(IDD_MAIN, language));
    }
    CAboutDlg about;
    CheckModal(about, [&](ui::CDialogPage& shown) {
        EXPECT_EQ(WindowManagerTitle(shown), Caption(IDD_ABOUTBOX, language));
        if (language == UiLanguage::English) {
            // The caption ends in "Utilit", and the comparison is exact, so a completed word would
            // fail.
            EXPECT_EQ(WindowManagerTitle(shown).toStdString(),
                      "Version Information Halvern BD Drive Utilit");
        }
    });
    ui::CDialogPage progress(IDD_CDCHECK_PROGRESS, language);
    CheckModal(progress, [&](ui::CDialogPage& shown) {
        EXPECT_EQ(WindowManagerTitle(shown), Caption(IDD_CDCHECK_PROGRESS, language));
    });
}

TEST(DesktopTitles, MessageBoxesCarryTheApplicationTitleAndTheSessionsButtons) {
    const bool bJapanese = platform::CurrentUiLanguage() == UiLanguage::Japanese;
    QString title;
    QString okText;
    QString cancelText;
    // AskOkCancel below waits for an answer, so the timer reads the box while it is open and then
    // clicks Cancel. The texts are kept in the outer strings and compared once the box is gone.
    QTimer::singleShot(200, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = WindowManagerTitle(*box);
        okText = box->button(QMessageBox::Ok)->text();
        cancelText = box->button(QMessageBox::Cancel)->text();
        box->button(QMessageBox::Cancel)->click();
    });
    ui::CQtPrompt prompt;
    EXPECT_EQ(prompt.AskOkCancel("Disable the Real Time Ambrisa. OK?"), ui::PromptAnswer::Cancel);
    EXPECT_EQ(title.toStdString(), kApplicationTitle);
    EXPECT_EQ(okText.toStdString(), "OK");  // in Japanese too
    EXPECT_EQ(cancelText.toStdString(), bJapanese ? "キャンセル" : "Cancel");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The titles are read with xprop, which needs X. On another Qt platform the program ends with
    // an error instead of running the tests.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        std::fprintf(stderr, "needs an X server (run it through tests/support/xdesktop.sh)\n");
        return 1;
    }
    PrepareApplicationLook();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
