// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys that switch the tabs of a window from wherever its focus is, as tab widgets on Linux
// and Windows both offer them: Ctrl+Tab and Ctrl+PgDn to the next tab, Ctrl+Shift+Tab and
// Ctrl+PgUp to the previous one, round from the last tab to the first and back.
#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace ui {

// +1 for the next tab, -1 for the previous one, 0 for a key that switches no tab.
int TabSwitchStep(const QKeyEvent& event);

// The tab after (step +1) or before (step -1) current among count tabs, wrapping round; -1
// without tabs.
int SteppedTabIndex(int current, int count, int step);

// Watches the key presses of every widget of window (not those of its dialogs, which are
// windows of their own) and hands a tab switch key to onStep instead of the focused control, so
// a drop-down list or an edit never takes Ctrl+PgDn for itself. Lives as a child of window.
class CTabSwitchKeys final : public QObject {
public:
    CTabSwitchKeys(QWidget& window, std::function<void(int step)> onStep);
    ~CTabSwitchKeys() override;
    CTabSwitchKeys(const CTabSwitchKeys&) = delete;
    CTabSwitchKeys& operator=(const CTabSwitchKeys&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    std::function<void(int step)> m_onStep;
};

}  // namespace ui
