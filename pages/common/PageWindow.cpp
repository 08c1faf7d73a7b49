// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/common/PageWindow.h"

#include <QPalette>
#include <QTextEdit>

namespace pages {

// Joins a dialog page built from widgets to the logic that runs it. Events come in through the
// overridden hooks and go to the logic if there is one; the logic acts back through the control
// interface and the host calls, which end in the base class or directly in Qt widgets. The logic
// is made only in OnInitDialog, so hooks called earlier find a null pointer and fall back to the
// base class or do nothing.
CPageWindow::CPageWindow(int templateId, LogicFactory makeLogic)
    : ui::CDialogPage(templateId), m_makeLogic(std::move(makeLogic)) {}

CPageWindow::~CPageWindow() = default;

bool CPageWindow::OnInitDialog() {
    // The factory may return an empty pointer; the page then still opens, with default behaviour
    // only.
    m_pLogic = m_makeLogic(Controls(), *this);
    if (m_pLogic) {
        m_pLogic->OnInitDialog();
    }
    return true;
}

bool CPageWindow::OnCommand(int id, int notification) {
    // The logic is asked first, and true from it keeps the notification from the base class.
    if (m_pLogic && m_pLogic->OnCommand(id, notification)) {
        return true;
    }
    return ui::CDialogPage::OnCommand(id, notification);
}

bool CPageWindow::OnCancel() {
    if (m_pLogic && m_pLogic->OnCancel()) {
        return true;
    }
    return ui::CDialogPage::OnCancel();
}

void CPageWindow::OnWindowPosChanged() {
    if (m_pLogic) {
        m_pLogic->OnWindowPosChanged();
    }
}

void CPageWindow::OnTimer(int timerId) {
    if (m_pLogic) {
        m_pLogic->OnTimer(timerId);
    }
}

std::optional<QColor> CPageWindow::OnControlTextColor(int id) {
    if (!m_pLogic) {
        return std::nullopt;
    }
    const std::optional<ui::S_COLOR> color = m_pLogic->OnControlTextColor(id);
    if (!color) {
        return std::nullopt;
    }
    return QColor(color->red, color->green, color->blue);
}

void CPageWindow::AddToolTip(int id, std::string_view text) {
    // The qualified name is needed: a plain AddToolTip here would call this override again without
    // end.
    ui::CDialogPage::AddToolTip(id, text);
}

void CPageWindow::SetToolTipMaxWidth(int pixels) {
    ui::CDialogPage::SetToolTipMaxWidth(pixels);
}

void CPageWindow::SetTimer(int timerId, int milliseconds) {
    ui::CDialogPage::SetTimer(timerId, milliseconds);
}

void CPageWindow::RedrawControl(int id) {
    ui::CDialogPage::RedrawControl(id);
}

void CPageWindow::SetRedraw(bool redraw) {
    ui::CDialogPage::SetRedraw(redraw);
}

void CPageWindow::InvalidatePage() {
    // Only schedules a paint for the event loop, so several calls in a row can merge into one.
    update();
}

void CPageWindow::SetFocus(int id) {
    if (QWidget* widget = QtControls().GetWidget(id)) {
        widget->setFocus();
    }
}

void CPageWindow::MoveCaretToStart(int id) {
    if (auto* edit = QtControls().GetControl<QTextEdit>(id)) {
        edit->moveCursor(QTextCursor::Start);
    }
}

void CPageWindow::SetButtonFaceBackground(int id) {
    if (QWidget* widget = QtControls().GetWidget(id)) {
        // The control's own face: a control kept light under a dark theme has the light one.
        QPalette palette = widget->palette();
        // Base is the palette role behind the text of an edit. The palette is a copy, so nothing
        // changes until it is set back on the widget.
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        widget->setPalette(palette);
    }
}

CPageWindow* CreatePageOrNothing(CPageWindow* window, QWidget* parent) {
    if (!window->Create(parent)) {
        delete window;
        return nullptr;
    }
    return window;
}

}  // namespace pages
