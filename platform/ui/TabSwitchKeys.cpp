// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/TabSwitchKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ui {

// 1 is the next tab, -1 the previous one and 0 a key to leave alone. Modifiers must match exactly,
// so Ctrl+Alt+Tab gives 0.
int TabSwitchStep(const QKeyEvent& event) {
    // The keypad's Page keys count as the same keys.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
        case Qt::Key_Tab:
            if (modifiers == Qt::ControlModifier) {
                return 1;
            }
            return modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ? -1 : 0;
        case Qt::Key_Backtab:  // what X11 makes of Shift+Tab
            return modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ? -1 : 0;
        case Qt::Key_PageDown:
            return modifiers == Qt::ControlModifier ? 1 : 0;
        case Qt::Key_PageUp:
            return modifiers == Qt::ControlModifier ? -1 : 0;
        default:
            return 0;
    }
}

int SteppedTabIndex(int current, int count, int step) {
    if (count <= 0) {
        return -1;
    }
    const int from = current < 0 ? 0 : current;
    // % keeps the sign in C++, hence the added count: from tab 0 of 3, step -1 gives (-1 + 3) % 3
    // = 2, the last tab.
    return ((from + step) % count + count) % count;
}

CTabSwitchKeys::CTabSwitchKeys(QWidget& window, std::function<void(int step)> onStep)
    : QObject(&window), m_window(window), m_onStep(std::move(onStep)) {
    // Installed on the application: the focused control would otherwise see the key first.
    qApp->installEventFilter(this);
}

CTabSwitchKeys::~CTabSwitchKeys() {
    qApp->removeEventFilter(this);
}

bool CTabSwitchKeys::eventFilter(QObject* watched, QEvent* event) {
    // Qt delivers a key press to the native window object before the widget; skipping non-widgets
    // keeps one press from stepping twice.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    // The filter sees the keys of the whole application; those typed in another window, such as an
    // open dialog, pass through.
    if (widget->window() != &m_window) {
        return false;
    }
    const int step = TabSwitchStep(*static_cast<QKeyEvent*>(event));
    if (step == 0) {
        return false;
    }
    m_onStep(step);
    // Swallows the key, so the focused control does not act on it as well.
    return true;
}

}  // namespace ui
