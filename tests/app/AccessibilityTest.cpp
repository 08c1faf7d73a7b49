// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader reads of every control of every dialog, through Qt's accessibility
// interfaces (the layer the AT-SPI bridge serves), in both languages: names, roles, states, the
// error indicator's value, the tab order and keyboard reach.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include <algorithm>
#include <vector>

#include "pages/status/DialogStatusM07R.h"
#include "platform/ui/DialogAccessibility.h"
#include "resources/dialogs/ControlIds.h"
#include "tests/app/WindowTour.h"

namespace {

using platform::UiLanguage;
using resources::ControlKind;

// Compares what Qt's accessibility objects report with what the dialog template and the live
// widgets call for. The test at the end visits the dialogs; for each one CheckControls checks the
// host, then the built controls by index, then the tab order. The index ties a widget to its
// template entry and to its label. Two results gather on the way: keyboardOrder for one dialog,
// and nIndicators over all visits in one language. Expected names come from the special table
// first, then from widget texts, with mnemonic ampersands removed and white space collapsed.
QString Plain(QString text) {
    return text.remove(u'&').simplified();
}

// Maps a template kind to the role its widget must report. CheckControl asks only for controls
// that are not value edits, since those have a role of their own whatever their template kind.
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
        case ControlKind::StaticFrame:  // the disc picture
        case ControlKind::Custom:       // the error indicator
            return QAccessible::Graphic;
        default:
            // No expectation: CheckControl skips the role comparison for such a kind but still
            // runs its other checks.
            return std::nullopt;
    }
}

// Decides which kinds CheckControl expects on the Tab key's path. A kind left out here is neither
// tested for its focus policy nor added to the expected tab order, unless its widget is a value
// edit.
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

// Names that are not simply the control's own text or its label's, by language and control.
struct S_SPECIAL_NAME {
    // Matched as a substring, so one row can serve several visits whose names share this part.
    const char* where;  // part of the visit's name
    int id;             // control id; kNoControlId: the untitled group box
    const char* english;
    const char* japanese;
};
// The first matching row wins. The two Setting2 rows share a control id and differ only in the
// drive letter, so the letter has to stay in their first column.
constexpr S_SPECIAL_NAME kSpecialNames[] = {
    {"drive D tab Setting2", IDC_SETTING2_AMBRISA_ON, "Ambrisa3+ ON", "Ambrisa3+ ON"},
    {"drive E tab Setting2", IDC_SETTING2_AMBRISA_ON, "Ambrisa4+ ON", "Ambrisa4+ ON"},
    {"tab CD Check", IDC_CDCHECK_REPORT, "Result", "結果"},
    {"tab CD Check", IDC_CDCHECK_PICTURE, "Disc picture", "ディスクの図"},
    {"tab CD Check", resources::kNoControlId, "Mode", "モード"},
    {"progress dialog", IDC_INSPECTION_PICTURE, "Disc picture", "ディスクの図"},
    {"progress dialog", IDC_INSPECTION_PROGRESS, "Check audio CD", "音楽 CD のチェック"},
};

const S_SPECIAL_NAME* FindSpecialName(const std::string& where, const ui::S_BUILT_CONTROL& c) {
    for (const S_SPECIAL_NAME& special : kSpecialNames) {
        // kNoControlId does not single out one control, so the group box is recognised by its kind
        // and missing title instead. The English title is tested in both languages, which makes
        // the same box match in either.
        const bool bSameControl =
            special.id == resources::kNoControlId
                ? c.source->kind == ControlKind::GroupBox && c.source->textEnglish.empty()
                : c.source->id == special.id;
        if (bSameControl && where.find(special.where) != std::string::npos) {
            return &special;
        }
    }
    return nullptr;
}

// The page tabs: each named by its label, the current one (and only it) selected.
void CheckTabs(const std::string& where, ui::CTabControl& tabs) {
    // A failed ASSERT in these helpers returns from that helper only; the caller goes on with its
    // remaining checks.
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(tabs.TabBar());
    ASSERT_NE(strip, nullptr) << where;
    EXPECT_EQ(strip->role(), QAccessible::PageTabList) << where;
    // The loop below uses one index for both the accessible children and the tab bar, so the
    // counts have to agree first.
    ASSERT_EQ(strip->childCount(), tabs.TabBar()->count()) << where;
    for (int index = 0; index < strip->childCount(); ++index) {
        QAccessibleInterface* tab = strip->child(index);
        ASSERT_NE(tab, nullptr) << where << " tab " << index;
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name).toStdString(),
                  tabs.TabBar()->tabText(index).trimmed().toStdString());
        EXPECT_EQ(static_cast<bool>(tab->state().selected), index == tabs.TabBar()->currentIndex())
            << where << " tab " << index;
        // Looking the child up again must lead back to the same position, so that the strip and
        // its tabs agree on the order.
        EXPECT_EQ(strip->indexOfChild(tab), index);
    }
}

// The window reads as a window or dialog with its title, a page as a pane.
void CheckHost(const std::string& where, ui::CDialogPage& dialog, QAccessibleInterface& host) {
    const ui::S_BUILT_DIALOG& built = dialog.QtControls().Built();
    if (dialog.isWindow()) {
        // One style bit in the template separates the application's main kind of window from a
        // dialog; the expected role follows it.
        const bool bAppWindow = (built.dialog->style & resources::kDialogAppWindow) != 0;
        EXPECT_EQ(host.role(), bAppWindow ? QAccessible::Window : QAccessible::Dialog) << where;
        EXPECT_EQ(host.text(QAccessible::Name).toStdString(),
                  std::string(resources::DialogCaption(*built.dialog, dialog.GetLanguage())))
            << where;
    } else {
        EXPECT_EQ(host.role(), QAccessible::Pane) << where;
        EXPECT_FALSE(host.text(QAccessible::Name).isEmpty()) << where << ": an unnamed page";
    }
}

// The name control i reads as: the control's own text, or for edits their label's, or one of
// its own; empty for one that has none.
QString ExpectedName(const std::string& where, const std::string& name, ui::CDialogPage& dialog,
                     std::size_t i) {
    const ui::S_BUILT_DIALOG& built = dialog.QtControls().Built();
    const ui::S_BUILT_CONTROL& control = built.controls[i];
    QWidget* widget = control.widget;
    // Special names are looked up before the widget's own text, so a row in the table overrides
    // whatever the casts below would find. The report, for example, is no button, label or group
    // box and would otherwise end with an empty name.
    if (const S_SPECIAL_NAME* special = FindSpecialName(where, control)) {
        return QString::fromUtf8(dialog.GetLanguage() == UiLanguage::Japanese ? special->japanese
                                                                              : special->english);
    }
    if (control.source->id == IDC_STATUS_QUALITY_WORD ||
        control.source->id == IDC_STATUS_INDICATOR) {
        // Both named by the indicator's label.
        return Plain(dialog.Controls().GetText(IDC_STATUS_INDICATOR_LABEL).c_str());
    }
    if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
        return Plain(button->text());
    }
    if (auto* label = dynamic_cast<QLabel*>(widget)) {
        return Plain(label->text());
    }
    if (auto* group = dynamic_cast<QGroupBox*>(widget)) {
        return Plain(group->title());
    }
    // Whatever kind gets this far without being an edit returns an empty name. CheckControl then
    // skips the comparison and fails only if NeedsName asks for a name on a visible control.
    QString expectedName;
    if (control.source->kind == ControlKind::Edit) {
        if (auto* label = dynamic_cast<QLabel*>(ui::FindLabelOf(built, i))) {
            expectedName = Plain(label->text());
        }
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_FALSE(expectedName.isEmpty()) << name << " has no label beside it";
    }
    return expectedName;
}

// What a screen reader lands on or reads as an object has a name.
bool NeedsName(ControlKind kind, bool bValue) {
    // Plain texts and drop-down lists are left out, so an empty expected name is accepted for
    // them. bValue brings back a value edit, whose template kind alone would not ask for a name.
    return ui::IsButton(kind) || kind == ControlKind::GroupBox || kind == ControlKind::Edit ||
           kind == ControlKind::RichEdit || kind == ControlKind::ProgressBar ||
           kind == ControlKind::StaticFrame || kind == ControlKind::Custom || bValue;
}

// A value text is tied to the label beside it.
void CheckLabelTie(const std::string& name, const ui::S_BUILT_DIALOG& built, std::size_t i,
                   QAccessibleInterface& accessible) {
    // A text for which no label is found passes without a check; only an existing label has to be
    // tied.
    if (auto* label = dynamic_cast<QLabel*>(ui::FindLabelOf(built, i))) {
        // Each relation is a pair of an accessible object and the relation's flags; comparing the
        // object behind it with the label finds the right tie among several.
        const auto labels = accessible.relations(QAccessible::Label);
        // (Qt also gives every control of a titled group box that box as a label.)
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [label](const auto& tie) { return tie.first->object() == label; }))
            << name << " is not tied to its label";
    }
}

// The report shows where the focus is: a caret the keyboard moves, a highlighted box.
void CheckReportFocus(const std::string& name, ui::CDialogPage& dialog, QTextEdit& report) {
    // This flag gives a text that cannot be edited a caret and keyboard selection.
    EXPECT_NE(report.textInteractionFlags() & Qt::TextSelectableByKeyboard, 0) << name;
    // A widget gets the focus only in an active window, and activation and repainting arrive as
    // events. Hence the order: activate, set the focus, process events, and only then look at the
    // result.
    dialog.activateWindow();
    report.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (report.hasFocus()) {
        const QImage picture = report.grab().toImage();
        // Samples the left edge at half height: in a picture 200 pixels high that is the pixel (0,
        // 100), which must show the highlight colour while the report has the focus.
        EXPECT_EQ(picture.pixelColor(0, picture.height() / 2),
                  report.palette().color(QPalette::Highlight))
            << name << ": no focus indicator";
    } else {
        ADD_FAILURE() << name << " does not take the focus";
    }
    // Takes the focus away again so that the checks after this one do not run with the report
    // focused.
    report.clearFocus();
}

void CheckState(const std::string& name, ui::CDialogPage& dialog, QAccessibleInterface& accessible,
                QWidget& widget) {
    const QAccessible::State state = accessible.state();
    EXPECT_EQ(static_cast<bool>(state.disabled), !widget.isEnabled()) << name;
    // A blank text reads as nothing.
    const auto* label = dynamic_cast<QLabel*>(&widget);
    // A label that shows a picture has no text either, so the pixmap is tested first; otherwise
    // the disc picture would count as blank.
    const bool bBlankText =
        label != nullptr && label->pixmap().isNull() && label->text().trimmed().isEmpty();
    // isVisibleTo asks whether the widget would show if the dialog did, so the result does not
    // depend on the dialog being on screen.
    EXPECT_EQ(static_cast<bool>(state.invisible), !widget.isVisibleTo(&dialog) || bBlankText)
        << name;
    if (auto* button = dynamic_cast<QAbstractButton*>(&widget); button && button->isCheckable()) {
        EXPECT_TRUE(state.checkable) << name;
        EXPECT_EQ(static_cast<bool>(state.checked), button->isChecked()) << name;
    }
}

// The level of the eight segments and its word, never a percentage.
void CheckIndicator(const std::string& name, ui::CDialogPage& dialog,
                    QAccessibleInterface& accessible, QWidget& widget) {
    const QString word = dialog.QtControls().GetControl<QLineEdit>(IDC_STATUS_QUALITY_WORD)->text();
    // The visits are expected to find the indicator with no segment lit, so the level is fixed at
    // zero. A word "Good" gives "0 of 8, Good" in English; a blank word leaves just "0 of 8".
    const QString level =
        QString::fromUtf8(dialog.GetLanguage() == UiLanguage::Japanese ? "0 / 8" : "0 of 8");
    EXPECT_EQ(accessible.text(QAccessible::Value).toStdString(),
              (word.trimmed().isEmpty() ? level : level + ", " + word.trimmed()).toStdString())
        << name;
    // A value interface would offer a number with a minimum and maximum, from which a reader can
    // form a percentage. The level has to come from the value text alone.
    EXPECT_EQ(accessible.valueInterface(), nullptr) << name;
    EXPECT_EQ(widget.focusPolicy(), Qt::NoFocus) << name;
}

// Runs the checks that apply to the control at index i. It adds to nIndicators and keyboardOrder,
// so the calls for one dialog have to go through the indices in ascending order.
void CheckControl(const std::string& where, ui::CDialogPage& dialog, std::size_t i,
                  int& nIndicators, std::vector<QWidget*>& keyboardOrder) {
    const ui::S_BUILT_DIALOG& built = dialog.QtControls().Built();
    const ui::S_BUILT_CONTROL& control = built.controls[i];
    QWidget* widget = control.widget;
    const ControlKind kind = control.source->kind;
    const std::string name = where + ": control " + std::to_string(control.source->id);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr) << name;
    // The quality word reads as the read-only value it is, not as a label.
    const bool bValue = dynamic_cast<ui::CValueEditControl*>(widget) != nullptr;
    // A value edit can stand for a template entry of a static kind, so the widget's type is
    // considered before the kind.
    if (const auto role = bValue ? QAccessible::EditableText : ExpectedRole(kind)) {
        EXPECT_EQ(accessible->role(), *role) << name;
    }
    const QString expectedName = ExpectedName(where, name, dialog, i);
    if (!expectedName.isEmpty()) {  // a drop-down list reads as its entry
        EXPECT_EQ(Plain(accessible->text(QAccessible::Name)).toStdString(),
                  expectedName.toStdString())
            << name;
    }
    // Hidden controls are exempt, because a reader does not reach them.
    if (widget->isVisibleTo(&dialog) && NeedsName(kind, bValue)) {
        EXPECT_FALSE(expectedName.isEmpty()) << name << " has no name";
    }
    // A control framed by a group box reads inside it.
    if (QWidget* group = ui::FindGroupBoxOf(built, i)) {
        // The parent in the accessibility tree is compared, which need not follow from the
        // widgets' own parent relation.
        EXPECT_EQ(accessible->parent()->object(), group) << name << " is not in its group";
    }
    if (kind == ControlKind::StaticRight && !bValue) {
        CheckLabelTie(name, built, i, *accessible);
    }
    if (auto* tabs = dynamic_cast<ui::CTabControl*>(widget)) {
        CheckTabs(name, *tabs);
    }
    // The focus check needs a widget that is really on screen, hence isVisible here and not
    // isVisibleTo.
    if (auto* report = dynamic_cast<QTextEdit*>(widget); report && widget->isVisible()) {
        CheckReportFocus(name, dialog, *report);
    }
    CheckState(name, dialog, *accessible, *widget);
    if (control.source->id == IDC_STATUS_INDICATOR && kind == ControlKind::Custom) {
        ++nIndicators;
        CheckIndicator(name, dialog, *accessible, *widget);
    }
    // The Tab key passes over hidden and disabled widgets, so they must not enter the expected
    // order.
    if ((TakesKeyboard(kind) || bValue) && widget->isVisibleTo(&dialog) && widget->isEnabled()) {
        // Tests the Tab bit alone: StrongFocus contains it and passes, ClickFocus does not and
        // fails.
        EXPECT_TRUE((widget->focusPolicy() & Qt::TabFocus) != 0)
            << name << " cannot be reached with the Tab key";
        keyboardOrder.push_back(widget);
    }
}

// The Tab key walks them in template order.
void CheckTabOrder(const std::string& where, const std::vector<QWidget*>& keyboardOrder) {
    // Collects the expected widgets in the order in which the focus chain meets them. For the
    // template order A, B, C and a chain that runs A, label, C, B, the label is skipped and the
    // result A, C, B fails the comparison. With no keyboard controls both lists are empty and
    // equal.
    std::vector<QWidget*> chain;
    QWidget* start = keyboardOrder.empty() ? nullptr : keyboardOrder.front();
    for (QWidget* next = start; next != nullptr && chain.size() < keyboardOrder.size();) {
        if (std::find(keyboardOrder.begin(), keyboardOrder.end(), next) != keyboardOrder.end()) {
            chain.push_back(next);
        }
        next = next->nextInFocusChain();
        // The focus chain is a ring, so coming back to the start ends the walk even if an expected
        // widget was never met. The chain is then too short and the comparison fails.
        if (next == start) {
            break;
        }
    }
    EXPECT_EQ(chain, keyboardOrder) << where << ": the tab order is not the template order";
}

void CheckControls(const std::string& where, ui::CDialogPage& dialog, int& nIndicators) {
    QAccessibleInterface* host = QAccessible::queryAccessibleInterface(&dialog);
    ASSERT_NE(host, nullptr) << where;
    CheckHost(where, dialog, *host);
    std::vector<QWidget*> keyboardOrder;
    for (std::size_t i = 0; i < dialog.QtControls().Built().controls.size(); ++i) {
        CheckControl(where, dialog, i, nIndicators, keyboardOrder);
    }
    CheckTabOrder(where, keyboardOrder);
}

TEST(Accessibility, EveryControlOfEveryDialogInBothLanguages) {
    for (const UiLanguage language : {UiLanguage::English, UiLanguage::Japanese}) {
        // Starts again for each language, so indicators found in English cannot hide a Japanese
        // run that missed the status page.
        int nIndicators = 0;
        app_test::VisitEveryDialog(language,
                                   [&](const std::string& where, ui::CDialogPage& dialog) {
                                       CheckControls(where, dialog, nIndicators);
                                   });
        EXPECT_GE(nIndicators, 2) << "the status page was not visited";
    }
}

}  // namespace
