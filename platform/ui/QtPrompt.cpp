// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/QtPrompt.h"

#include "platform/ui/QtText.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {

// Created on first use, so it does not depend on the order of static initialisation; empty until
// SetApplicationTitle is called.
QString& ApplicationTitleStore() {
    static QString title;
    return title;
}

QMessageBox::Icon ToMessageBoxIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Error:
            return QMessageBox::Critical;
    }
    // Reached only by a value outside the enumeration.
    return QMessageBox::Warning;
}

// Runs a message box with the given buttons; true when OK ended it.
bool RunMessageBox(QWidget* parent, const S_PROMPT_QUESTION& question,
                   QMessageBox::StandardButtons buttons) {
    // With no active window either, parent stays null and the box opens as a window of its own.
    if (parent == nullptr) {
        parent = QApplication::activeWindow();
    }
    const QString title = question.title.empty() ? ApplicationTitle() : ToQString(question.title);
    QMessageBox box(ToMessageBoxIcon(question.icon), title, ToQString(question.text), buttons,
                    parent);
    // Otherwise Qt guesses the format, and a text that looks like HTML would be rendered instead
    // of shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    if (buttons.testFlag(QMessageBox::Cancel)) {
        // Escape and closing the window then count as Cancel, although Enter means OK.
        box.setEscapeButton(QMessageBox::Cancel);
    }
    // exec() blocks in its own event loop, so other events are handled before the answer comes
    // back.
    return box.exec() == QMessageBox::Ok;
}

}  // namespace

void SetApplicationTitle(const QString& title) {
    ApplicationTitleStore() = title;
}

QString ApplicationTitle() {
    return ApplicationTitleStore();
}

PromptAnswer CQtPrompt::DoAskOkCancel(const S_PROMPT_QUESTION& question) {
    return RunMessageBox(m_pParent, question, QMessageBox::Ok | QMessageBox::Cancel)
               ? PromptAnswer::Ok
               : PromptAnswer::Cancel;
}

void ShowQtMessage(QWidget* parent, const S_PROMPT_QUESTION& message) {
    RunMessageBox(parent, message, QMessageBox::Ok);
}

}  // namespace ui
