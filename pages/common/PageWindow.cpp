#include "pages/common/PageWindow.h"

namespace pages {

CPageWindow::CPageWindow(int templateId, LogicFactory makeLogic)
    : ui::CDialogPage(templateId), m_makeLogic(std::move(makeLogic)) {}

CPageWindow::~CPageWindow() = default;

bool CPageWindow::OnInitDialog() {
    m_pLogic = m_makeLogic(Controls());
    if (m_pLogic) {
        m_pLogic->OnInitDialog();
    }
    return true;
}

bool CPageWindow::OnCommand(int id, int notification) {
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

CPageWindow* CreatePageOrNothing(CPageWindow* window, QWidget* parent) {
    if (!window->Create(parent)) {
        delete window;
        return nullptr;
    }
    return window;
}

}  // namespace pages
