// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DriveBusyNotice.h"

#include <QMessageBox>
#include <QPointer>

#include "platform/locale/PrintableText.h"
#include "platform/ui/QtPrompt.h"

namespace app {

// Words the notice that a drive is held elsewhere and shows it without blocking. DriveBusyText()
// picks the sentence from the kind of claim and from what is known of the holder;
// ShowDriveBusyBox() puts the text it is given into a single box that is reused while it is open.
std::string DriveBusyText(const S_DRIVE_BUSY& busy, bool japanese) {
    // A letter of 0 would put a NUL character into the text, so a question mark takes its place.
    const std::string drive(1, busy.letter != 0 ? busy.letter : '?');
    if (busy.kind == S_DRIVE_BUSY::Kind::Writer) {
        return japanese ? "ドライブ " + drive +
                              " は別のプログラム（ディスク書き込みソフトなど）が占有しています。"
                              "ドライブには何も送信していません。"
                        : "Another program (a disc writer, for example) holds drive " + drive +
                              " exclusively. Nothing was sent to the drive.";
    }
    std::string holder;
    if (busy.holder && busy.holder->thisProcess) {
        holder = japanese ? "終了していない CD チェック" : "a CD check that has not ended yet";
    } else if (busy.holder) {
        // A holder without a name is still shown with its process number, as in "another program
        // (process 4321)".
        const std::string program =
            busy.holder->program.empty()
                ? std::string(japanese ? "別のプログラム" : "another program")
                : platform::EscapeUnprintable(busy.holder->program, platform::ETextOrigin::File);
        holder = program + (japanese ? "（プロセス " : " (process ") +
                 std::to_string(busy.holder->pid) + (japanese ? "）" : ")");
    } else {
        holder =
            japanese ? "このユーティリティの別のプログラム" : "another program of this utility";
    }
    return japanese
               ? "ドライブ " + drive + " は " + holder +
                     " が使用中です。何も変更していません。終わってからもう一度お試しください。"
               : "Drive " + drive + " is in use by " + holder +
                     ". Nothing was changed; try again when it has finished.";
}

void ShowDriveBusyBox(QWidget* parent, const std::string& text) {
    // QPointer becomes null when the box is deleted, so this never dangles and the next call makes
    // a new box.
    static QPointer<QMessageBox> open;
    if (open) {
        // The open box keeps its first parent; the one passed now is not used.
        open->setText(QString::fromStdString(text));
        open->raise();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, ui::ApplicationTitle(),
                                QString::fromStdString(text), QMessageBox::Ok, parent);
    // Keeps Qt from reading markup in the text, which can contain a program's name.
    box->setTextFormat(Qt::PlainText);
    // show() returns at once and the box outlives this call, so it deletes itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setObjectName(QStringLiteral("driveBusyBox"));
    open = box;
    box->show();
}

}  // namespace app
