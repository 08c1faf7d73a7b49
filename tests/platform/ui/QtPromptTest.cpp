// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/QtPrompt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

using ui::PromptAnswer;

// Drives the modal prompt from inside its own event loop. A zero-delay timer is queued first, then
// the blocking AskOkCancel is called; the timer callback records the open box's title, text, icon
// and Cancel button in this struct and clicks. The test compares the record once the call has
// returned.
struct S_SEEN {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool hasCancel = false;
};

// Answers the message box that the prompt opens by pressing button, and notes what it showed.
void AnswerNextBox(QMessageBox::StandardButton button, S_SEEN& seen) {
    // Queue this before AskOkCancel, which blocks until the box closes. The callback keeps a
    // reference to seen, so seen must outlive it.
    QTimer::singleShot(0, [button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle(), box->text(), box->icon(),
                box->button(QMessageBox::Cancel) != nullptr};
        box->button(button)->click();
    });
}

TEST(QtPrompt, ShowsAWarningWithOkAndCancel) {
    ui::CQtPrompt prompt;
    S_SEEN seen;
    AnswerNextBox(QMessageBox::Cancel, seen);
    EXPECT_EQ(prompt.AskOkCancel(" Reset all of the settings to the factory default. OK?"),
              PromptAnswer::Cancel);
    EXPECT_EQ(seen.title, "Halvern BD Drive Utility");  // the application's title
    EXPECT_EQ(seen.text, " Reset all of the settings to the factory default. OK?");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_TRUE(seen.hasCancel);

    // The second round can reuse seen because the callback overwrites the whole struct.
    AnswerNextBox(QMessageBox::Ok, seen);
    EXPECT_EQ(prompt.AskOkCancel("Enable the Advanced Quiet Drive Feature. OK?", "Own title",
                                 ui::PromptIcon::Question),
              PromptAnswer::Ok);
    EXPECT_EQ(seen.title, "Own title");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
}

}  // namespace
