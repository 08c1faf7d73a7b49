// SPDX-License-Identifier: GPL-3.0-or-later
// The window's word that a drive is busy: its text in both languages, and a box that leaves the
// window (and the event loop) running.
#include "app/DriveBusyNotice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {

// Checks what the user is told when a drive is busy, first the text and then the box that shows
// it. The text tests build an S_DRIVE_BUSY, mostly through this helper for drive D, and look for
// the wording that its kind and holder select. The box test shows two notices in a row on a real
// widget and follows the box until it is deleted.
S_DRIVE_BUSY Locked(std::optional<platform::S_LOCK_HOLDER> holder) {
    S_DRIVE_BUSY busy;
    busy.letter = 'D';
    busy.holder = std::move(holder);
    return busy;
}

TEST(DriveBusyNoticeTest, TheTextNamesTheHolderInEitherLanguage) {
    const auto holder = Locked(platform::S_LOCK_HOLDER{4242, "halvern-drive", false});
    EXPECT_EQ(app::DriveBusyText(holder, false),
              "Drive D is in use by halvern-drive (process 4242). Nothing was changed; try again "
              "when it has finished.");
    EXPECT_EQ(app::DriveBusyText(holder, true),
              "ドライブ D は halvern-drive（プロセス 4242） が使用中です。何も変更していません。"
              "終わってからもう一度お試しください。");
    // A name from the system is shown escaped.
    const std::string hostile =
        app::DriveBusyText(Locked(platform::S_LOCK_HOLDER{7, "x\x1b[2Jy", false}), false);
    // The name holds ESC [2J, which clears a terminal. Only the absence of the ESC byte is asked
    // for, not a certain way of escaping.
    EXPECT_EQ(hostile.find('\x1b'), std::string::npos) << hostile;
    EXPECT_NE(app::DriveBusyText(Locked(std::nullopt), false).find("another program of this"),
              std::string::npos);
    // The same kind of holder with its last field true gets the wording for a CD check instead of
    // a program's name.
    EXPECT_NE(app::DriveBusyText(Locked(platform::S_LOCK_HOLDER{9, "x", true}), false)
                  .find("a CD check that has not ended yet"),
              std::string::npos);
    S_DRIVE_BUSY writer;
    writer.kind = S_DRIVE_BUSY::Kind::Writer;
    writer.letter = 'E';
    EXPECT_NE(app::DriveBusyText(writer, false).find("holds drive E exclusively"),
              std::string::npos);
}

// The second call must leave one box with the newer text, not two boxes on top of each other.
TEST(DriveBusyNoticeTest, OneBoxThatDoesNotWait) {
    QWidget window;
    window.show();
    app::ShowDriveBusyBox(&window, "first");  // returns at once
    app::ShowDriveBusyBox(&window, "second");
    QApplication::processEvents();
    const QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_FALSE(boxes[0]->isModal());
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("second"));
    boxes[0]->close();
    QApplication::processEvents();
    // processEvents does not deliver deferred deletions, so they are sent by hand before looking
    // for the box again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
}

}  // namespace
