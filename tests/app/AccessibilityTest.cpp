// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader reads of every control of every dialog, through Qt's accessibility
// interfaces (the layer the AT-SPI bridge serves), in both languages: names, roles, states, the
// error indicator's value, the tab order and keyboard reach.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>

#include <algorithm>
#include <vector>

#include "pages/status/DialogStatusM07R.h"
#include "platform/ui/DialogAccessibility.h"
#include "resources/dialogs/ControlIds.h"
#include "tests/app/WindowTour.h"

namespace {

using platform::UiLanguage;
using resources::ControlKind;

QString Plain(QString text) {
    return text.remove(u'&').simplified();
}

std::optional<QAccessible::Role> ExpectedRole(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            return QAccessible::Button;
        case ControlKind::AutoCheckBox:
            return QAccessible::CheckBox;
        case ControlKind::AutoRadioButton:
            return QAccessible::RadioButton;
        case ControlKind::GroupBox:
            return QAccessible::Grouping;
        case ControlKind::StaticLeft:
        case ControlKind::StaticRight:
        case ControlKind::StaticCenter:
            return QAccessible::StaticText;
        case ControlKind::ComboDropDownList:
            return QAccessible::ComboBox;
        case ControlKind::Edit:
        case ControlKind::RichEdit:
            return QAccessible::EditableText;
        case ControlKind::ProgressBar:
            return QAccessible::ProgressBar;
        default:
            return std::nullopt;
    }
}

bool TakesKeyboard(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::AutoCheckBox:
        case ControlKind::AutoRadioButton:
        case ControlKind::ComboDropDownList:
        case ControlKind::Edit:
        case ControlKind::RichEdit:
            return true;
        default:
            return false;
    }
}

void CheckControls(const std::string& where, ui::CDialogPage& dialog, int& nIndicators) {
    const ui::S_BUILT_DIALOG& built = dialog.QtControls().Built();
    // The window reads as a window or dialog with its title, a page as a pane.
    QAccessibleInterface* host = QAccessible::queryAccessibleInterface(&dialog);
    ASSERT_NE(host, nullptr) << where;
    if (dialog.isWindow()) {
        const bool bAppWindow = (built.dialog->style & resources::kDialogAppWindow) != 0;
        EXPECT_EQ(host->role(), bAppWindow ? QAccessible::Window : QAccessible::Dialog) << where;
        EXPECT_EQ(host->text(QAccessible::Name).toStdString(),
                  std::string(resources::DialogCaption(*built.dialog, dialog.GetLanguage())))
            << where;
    } else {
        EXPECT_EQ(host->role(), QAccessible::Pane) << where;
        EXPECT_FALSE(host->text(QAccessible::Name).isEmpty()) << where << ": an unnamed page";
    }
    std::vector<QWidget*> keyboardOrder;
    for (std::size_t i = 0; i < built.controls.size(); ++i) {
        const ui::S_BUILT_CONTROL& control = built.controls[i];
        QWidget* widget = control.widget;
        const ControlKind kind = control.source->kind;
        const std::string name = where + ": control " + std::to_string(control.source->id);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr) << name;
        if (const auto role = ExpectedRole(kind)) {
            EXPECT_EQ(accessible->role(), *role) << name;
        }
        // The name: the control's own text, or for edits and custom controls their label's.
        QString expectedName;
        if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
            expectedName = Plain(button->text());
        } else if (auto* label = dynamic_cast<QLabel*>(widget)) {
            expectedName = Plain(label->text());
        } else if (kind == ControlKind::Edit || kind == ControlKind::Custom) {
            if (auto* label = dynamic_cast<QLabel*>(ui::FindLabelOf(built, i))) {
                expectedName = Plain(label->text());
            }
            EXPECT_FALSE(expectedName.isEmpty()) << name << " has no label beside it";
        }
        if (!expectedName.isEmpty()) {
            EXPECT_EQ(Plain(accessible->text(QAccessible::Name)).toStdString(),
                      expectedName.toStdString())
                << name;
        }
        const QAccessible::State state = accessible->state();
        EXPECT_EQ(static_cast<bool>(state.disabled), !widget->isEnabled()) << name;
        // A blank text reads as nothing.
        const bool bBlankText = dynamic_cast<QLabel*>(widget) != nullptr &&
                                static_cast<QLabel*>(widget)->pixmap().isNull() &&
                                static_cast<QLabel*>(widget)->text().trimmed().isEmpty();
        EXPECT_EQ(static_cast<bool>(state.invisible), !widget->isVisibleTo(&dialog) || bBlankText)
            << name;
        if (auto* button = dynamic_cast<QAbstractButton*>(widget);
            button && button->isCheckable()) {
            EXPECT_TRUE(state.checkable) << name;
            EXPECT_EQ(static_cast<bool>(state.checked), button->isChecked()) << name;
        }
        if (control.source->id == IDC_STATUS_INDICATOR && kind == ControlKind::Custom) {
            ++nIndicators;
            const QString word =
                dialog.QtControls().GetControl<QLabel>(IDC_STATUS_QUALITY_WORD)->text();
            EXPECT_EQ(accessible->text(QAccessible::Value).toStdString(),
                      ("0/8 " + word.trimmed()).toStdString())
                << name;
            ASSERT_NE(accessible->valueInterface(), nullptr) << name;
            EXPECT_EQ(accessible->valueInterface()->maximumValue().toInt(), 8);
        }
        if (TakesKeyboard(kind) && widget->isVisibleTo(&dialog) && widget->isEnabled()) {
            EXPECT_TRUE((widget->focusPolicy() & Qt::TabFocus) != 0)
                << name << " cannot be reached with the Tab key";
            keyboardOrder.push_back(widget);
        }
    }
    // The Tab key walks them in template order.
    std::vector<QWidget*> chain;
    QWidget* start = keyboardOrder.empty() ? nullptr : keyboardOrder.front();
    for (QWidget* next = start; next != nullptr && chain.size() < keyboardOrder.size();) {
        if (std::find(keyboardOrder.begin(), keyboardOrder.end(), next) != keyboardOrder.end()) {
            chain.push_back(next);
        }
        next = next->nextInFocusChain();
        if (next == start) {
            break;
        }
    }
    EXPECT_EQ(chain, keyboardOrder) << where << ": the tab order is not the template order";
}

TEST(Accessibility, EveryControlOfEveryDialogInBothLanguages) {
    for (const UiLanguage language : {UiLanguage::English, UiLanguage::Japanese}) {
        int nIndicators = 0;
        app_test::VisitEveryDialog(language,
                                   [&](const std::string& where, ui::CDialogPage& dialog) {
                                       CheckControls(where, dialog, nIndicators);
                                   });
        EXPECT_GE(nIndicators, 2) << "the status page was not visited";
    }
}

}  // namespace
