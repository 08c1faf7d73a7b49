#include "platform/ui/QtPrompt.h"

#include "platform/ui/QtText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace ui {

namespace {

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
    return QMessageBox::Warning;
}

}  // namespace

PromptAnswer CQtPrompt::DoAskOkCancel(const S_PROMPT_QUESTION& question) {
    QWidget* parent = m_pParent != nullptr ? m_pParent : QApplication::activeWindow();
    const QString title = question.title.empty() ? QGuiApplication::applicationDisplayName()
                                                 : ToQString(question.title);
    QMessageBox box(ToMessageBoxIcon(question.icon), title, ToQString(question.text),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
}

}  // namespace ui
