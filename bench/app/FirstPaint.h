// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a callback once, right after a widget's first paint has been handled.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

// An event filter catches the widget's first paint event, sets the flag that Painted() reports and
// queues the callback, if one was given.
class CFirstPaintWatcher final : public QObject {
public:
    CFirstPaintWatcher(QWidget& widget, std::function<void()> afterPaint)
        : m_afterPaint(std::move(afterPaint)) {
        widget.installEventFilter(this);
    }
    bool Painted() const { return m_bPainted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_bPainted) {
            m_bPainted = true;
            if (m_afterPaint) {
                // The filter runs before the widget paints, so a zero timer defers the callback to
                // the event loop; destroying the watcher first cancels it.
                QTimer::singleShot(0, this, m_afterPaint);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_afterPaint;
    bool m_bPainted = false;
};
