// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include <limits>

namespace ui {

using resources::ControlKind;

namespace {

// Qt takes a button that is checkable without its own exclusivity for a check box; ours are
// exclusive by group, so they say so.
class CRadioButtonAccessible final : public QAccessibleWidget {
public:
    explicit CRadioButtonAccessible(CRadioButtonControl* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name && Button()->accessibleName().isEmpty()) {
            QString name = Button()->text();
            return name.remove(u'&');
        }
        return QAccessibleWidget::text(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Button()->isEnabled()) {
            names.prepend(pressAction());
        }
        return names;
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() || actionName == toggleAction()) {
            if (Button()->isEnabled()) {
                Button()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    CRadioButtonControl* Button() const { return static_cast<CRadioButtonControl*>(widget()); }
};

// A static text reads as its text; a blank one (a value not known yet, " ") is nothing to read
// and keeps out of the screen reader's way.
class CStaticTextAccessible final : public QAccessibleWidget {
public:
    explicit CStaticTextAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name && Label()->accessibleName().isEmpty()) {
            QString name = Label()->text();
            return name.remove(u'&').simplified();
        }
        return QAccessibleWidget::text(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Label()->text().trimmed().isEmpty()) {
            state.invisible = true;
        }
        return state;
    }

private:
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
};

// A dialog's window reads as a dialog (the application's main window as a window), a page
// inside another window as a pane, rather than as an anonymous filler.
class CDialogHostAccessible final : public QAccessibleWidget {
public:
    CDialogHostAccessible(QWidget* host, bool bAppWindow)
        : QAccessibleWidget(host, QAccessible::Client), m_bAppWindow(bAppWindow) {}

    QAccessible::Role role() const override {
        if (!widget()->isWindow()) {
            return QAccessible::Pane;
        }
        return m_bAppWindow ? QAccessible::Window : QAccessible::Dialog;
    }

private:
    bool m_bAppWindow;
};

bool IsStaticText(ControlKind kind) {
    return kind == ControlKind::StaticLeft || kind == ControlKind::StaticRight ||
           kind == ControlKind::StaticCenter;
}

}  // namespace

void DescribeRadioButton(CRadioButtonControl& button) {
    // Registered ahead of any query, so Qt's own description of the class is never made.
    QAccessible::registerAccessibleInterface(new CRadioButtonAccessible(&button));
}

void DescribeDialogHost(QWidget& host, bool bAppWindow) {
    QAccessible::registerAccessibleInterface(new CDialogHostAccessible(&host, bAppWindow));
}

void DescribeStaticText(QLabel& label) {
    QAccessible::registerAccessibleInterface(new CStaticTextAccessible(&label));
}

QWidget* FindLabelOf(const S_BUILT_DIALOG& built, std::size_t index) {
    const resources::S_DIALOG_RECT& rect = built.controls[index].source->rect;
    const int middle2 = 2 * rect.y + rect.cy;  // twice the vertical middle
    QWidget* best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (const S_BUILT_CONTROL& control : built.controls) {
        const resources::S_DIALOG_RECT& other = control.source->rect;
        if (!IsStaticText(control.source->kind) ||
            ToQString(ControlText(*control.source, built.language)).trimmed().isEmpty()) {
            continue;
        }
        int distance = std::numeric_limits<int>::max();
        if (other.x + other.cx <= rect.x + 2 && 2 * other.y <= middle2 &&
            middle2 <= 2 * (other.y + other.cy)) {
            distance = rect.x - (other.x + other.cx);  // on the same line, to the left
        } else if (other.y + other.cy <= rect.y + 2 && other.x < rect.x + rect.cx &&
                   rect.x < other.x + other.cx) {
            distance = 1000 + rect.y - (other.y + other.cy);  // right above
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = control.widget;
        }
    }
    return best;
}

void NameControlsByLabels(const S_BUILT_DIALOG& built) {
    for (std::size_t i = 0; i < built.controls.size(); ++i) {
        const S_BUILT_CONTROL& control = built.controls[i];
        if (control.source->kind != ControlKind::Edit &&
            control.source->kind != ControlKind::Custom) {
            continue;
        }
        // Qt names a widget after the label whose buddy it is, with the label's text of the
        // moment.
        if (auto* label = dynamic_cast<QLabel*>(FindLabelOf(built, i))) {
            label->setBuddy(control.widget);
        }
    }
}

}  // namespace ui
