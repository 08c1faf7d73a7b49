// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/QtDialogControls.h"

#include "platform/ui/DialogAccessibility.h"
#include "platform/ui/QtText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace ui {

namespace {

// Rich edits take "\r\n" line ends; the text document wants '\n'.
QString ToDocumentText(std::string_view text) {
    QString converted = ToQString(text);
    // The pairs go first: "a\r\nb" becomes "a\nb", while replacing the lone '\r' first would give
    // "a\n\nb" with an extra empty line.
    converted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    converted.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return converted;
}

// Runs a change of a tab strip that must not be reported as the user's.
class CProgramChange {
public:
    // Counts up instead of setting a flag, so changes may nest; the destructor takes back one step
    // on every way out of the scope, early returns included.
    explicit CProgramChange(int& counter) : m_counter(counter) { ++m_counter; }
    ~CProgramChange() { --m_counter; }
    CProgramChange(const CProgramChange&) = delete;
    CProgramChange& operator=(const CProgramChange&) = delete;

private:
    int& m_counter;
};

}  // namespace

// Moves the built dialog in, then ties the widgets' signals to NotifyCommand. The context object
// has to exist before Connect runs, because each connection is bound to it and ends with it.
CQtDialogControls::CQtDialogControls(S_BUILT_DIALOG built)
    : m_built(std::move(built)), m_pContext(std::make_unique<QObject>()) {
    for (const auto& control : m_built.controls) {
        Connect(control);
    }
}

// Members are destroyed in reverse order of declaration, so m_pContext and its connections go
// before m_built. A widget signal during the teardown then finds no lambda holding a dead this.
// QObject must be a complete type here for the unique_ptr to delete it.
CQtDialogControls::~CQtDialogControls() = default;

// Chooses the signal by the widget's type; a widget of another type gets no connection.
// ReplaceControl calls this again for the widget it puts in.
void CQtDialogControls::Connect(const S_BUILT_CONTROL& control) {
    const int id = control.source->id;
    // Find refuses the same ids, so a control without a positive id can neither be addressed nor
    // report anything.
    if (id <= 0) {
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control.widget)) {
        // Qt emits clicked for the user's click and for click(), but not for setChecked().
        // DoSetCheck therefore stays silent while DoClick reports.
        QObject::connect(button, &QAbstractButton::clicked, m_pContext.get(),
                         [this, id] { NotifyCommand(id, BN_CLICKED); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control.widget)) {
        // activated comes only from the user's choice, not from setCurrentIndex(). DoSelect needs
        // no guard for that reason, and DoChoose has to notify by itself.
        QObject::connect(combo, &QComboBox::activated, m_pContext.get(),
                         [this, id] { NotifyCommand(id, CBN_SELCHANGE); });
    } else if (auto* tabs = dynamic_cast<CTabControl*>(control.widget)) {
        // A tab bar has no signal for user changes alone: currentChanged also follows insertTab,
        // removeTab and setCurrentIndex. The counter tells the two apart, so program changes of a
        // strip have to run under CProgramChange.
        QObject::connect(tabs->TabBar(), &QTabBar::currentChanged, m_pContext.get(), [this, id] {
            if (m_nTabChangesByProgram == 0) {
                NotifyCommand(id, TCN_SELCHANGE);
            }
        });
    }
}

// Linear search; with duplicate ids the first control wins. The pointer leads into
// m_built.controls and holds only as long as that container is not changed.
const S_BUILT_CONTROL* CQtDialogControls::Find(int id) const {
    if (id <= 0) {
        return nullptr;
    }
    const auto found = std::ranges::find_if(
        m_built.controls, [id](const S_BUILT_CONTROL& c) { return c.source->id == id; });
    return found == m_built.controls.end() ? nullptr : &*found;
}

QWidget* CQtDialogControls::GetWidget(int id) const {
    const S_BUILT_CONTROL* control = Find(id);
    return control != nullptr ? control->widget : nullptr;
}

// Also false for a null widget or the one already in place. On false nothing has been touched and
// the caller still has the widget; on success it belongs to the old one's parent, and pointers to
// the old widget are dead.
bool CQtDialogControls::ReplaceControl(int id, QWidget* widget) {
    auto* control = const_cast<S_BUILT_CONTROL*>(Find(id));
    // Without the last test, passing the current widget would delete it below and leave the entry
    // pointing at freed memory.
    if (control == nullptr || widget == nullptr || widget == control->widget) {
        return false;
    }
    QWidget* old = control->widget;
    // In the old one's place, which may be inside a group box.
    if (widget->parentWidget() != old->parentWidget()) {
        // setParent() hides the widget and moves it to the parent's origin, so geometry and
        // visibility are copied only afterwards.
        widget->setParent(old->parentWidget());
    }
    widget->setGeometry(old->geometry());
    widget->setObjectName(old->objectName());
    widget->setProperty("controlId", id);
    widget->setEnabled(old->isEnabledTo(m_built.host));
    // isHidden() is the control's own state. isVisible() would be false for every control of a
    // dialog not yet on screen and would hide the new widget for good.
    widget->setVisible(!old->isHidden());
    // Needs the old widget alive and both under the same parent, hence after setParent() and
    // before the delete.
    widget->stackUnder(old);
    // The entry is switched before the delete, so lookups never return the dying widget. The old
    // connections vanish with their sender; only the new widget has to be connected.
    control->widget = widget;
    delete old;
    Connect(*control);
    return true;
}

// The kind comes from the template entry, not from the widget, so it stays the same after
// ReplaceControl.
std::optional<ControlKind> CQtDialogControls::DoGetKind(int id) const {
    const S_BUILT_CONTROL* control = Find(id);
    return control != nullptr ? std::optional(control->source->kind) : std::nullopt;
}

bool CQtDialogControls::DoIsChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(GetWidget(id));
    // A plain push button is not checkable and gives false, as does an unknown id.
    return button != nullptr && button->isCheckable() && button->isChecked();
}

void CQtDialogControls::DoSetCheck(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(GetWidget(id));
    if (button != nullptr && button->isCheckable()) {
        button->setChecked(checked);
    }
}

bool CQtDialogControls::DoIsEnabled(int id) const {
    QWidget* widget = GetWidget(id);
    // Asks relative to the host: a disabled group box in between counts, a disabled host does not.
    return widget != nullptr && widget->isEnabledTo(m_built.host);
}

void CQtDialogControls::DoEnable(int id, bool enable) {
    if (QWidget* widget = GetWidget(id)) {
        widget->setEnabled(enable);
    }
}

bool CQtDialogControls::DoIsShown(int id) const {
    QWidget* widget = GetWidget(id);
    // True for a control not explicitly hidden, even while the dialog itself is not on screen.
    return widget != nullptr && !widget->isHidden();
}

void CQtDialogControls::DoShow(int id, bool show) {
    if (QWidget* widget = GetWidget(id)) {
        widget->setVisible(show);
    }
}

std::string CQtDialogControls::DoGetText(int id) const {
    QWidget* widget = GetWidget(id);
    if (widget == nullptr) {
        return {};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return ToStdString(button->text());
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return ToStdString(label->text());
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return ToStdString(group->title());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return ToStdString(edit->text());
    }
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
        // Line ends come back as '\n', even when the text was set with "\r\n".
        return ToStdString(edit->toPlainText());
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return ToStdString(combo->currentText());
    }
    if (qobject_cast<QProgressBar*>(widget) != nullptr || dynamic_cast<CTabControl*>(widget)) {
        // These have no text to report here; returning early keeps them away from the window title
        // below.
        return {};
    }
    // For the remaining widget types the window title serves as storage: DoSetText writes it and
    // this reads it back.
    return ToStdString(widget->windowTitle());
}

void CQtDialogControls::DoSetText(int id, std::string_view text) {
    QWidget* widget = GetWidget(id);
    if (widget == nullptr) {
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(ToQString(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(ToQString(text));
        label->update();  // repaint (and ask for its colour) even when the text is the same
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(ToQString(text));
        NotifyGroupCaptionChanged(*group);
    } else if (auto* value = dynamic_cast<CValueEditControl*>(widget)) {
        // Tested before QLineEdit, so a widget that answers to both types goes through
        // SetValueText.
        value->SetValueText(ToQString(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(ToQString(text));
    } else if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
        edit->setPlainText(ToDocumentText(text));
    } else if (qobject_cast<QComboBox*>(widget) == nullptr &&
               qobject_cast<QProgressBar*>(widget) == nullptr &&
               dynamic_cast<CTabControl*>(widget) == nullptr) {
        widget->setWindowTitle(ToQString(text));
    }
}

void CQtDialogControls::DoAppendText(int id, std::string_view text, std::optional<S_COLOR> color) {
    QWidget* widget = GetWidget(id);
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
        // A separate cursor has no selection, so text the user has selected in the edit is not
        // replaced by the appended text.
        QTextCursor cursor(edit->document());
        cursor.movePosition(QTextCursor::End);
        // A fresh format for each call: without a colour the text gets the default one instead of
        // inheriting that of the run before it.
        QTextCharFormat format;
        if (color) {
            format.setForeground(QColor(color->red, color->green, color->blue));
        }
        cursor.insertText(ToDocumentText(text), format);
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(line->text() + ToQString(text));
    }
}

int CQtDialogControls::DoAddEntry(int id, std::string_view text) {
    const S_BUILT_CONTROL* control = Find(id);
    if (control == nullptr || !HasEntries(control->source->kind)) {
        return -1;
    }
    // DoInsertEntry takes -1 as "at the end", which is where entries of an unsorted control go.
    int index = -1;
    if ((control->source->style & resources::kControlSorted) != 0) {
        std::vector<std::string> entries;
        for (int i = 0, count = DoGetEntryCount(id); i < count; ++i) {
            entries.push_back(DoGetEntryText(id, i));
        }
        index = static_cast<int>(SortedInsertPosition(entries, text));
    }
    return DoInsertEntry(id, index, text);
}

// Returns the index the entry got, or -1 for a control without entries. It ignores the sorted
// style; only DoAddEntry looks at that.
int CQtDialogControls::DoInsertEntry(int id, int index, std::string_view text) {
    QWidget* widget = GetWidget(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Anything out of range appends: with 3 entries, -1 and 7 both become 3.
        if (index < 0 || index > combo->count()) {
            index = combo->count();
        }
        // Has to be read before the insertion, because Qt makes the first item of an empty list
        // current.
        const bool hadSelection = combo->currentIndex() >= 0;
        combo->insertItem(index, ToQString(text));
        if (!hadSelection) {
            combo->setCurrentIndex(-1);  // adding an entry selects nothing
        }
        return index;
    }
    if (auto* tabs = dynamic_cast<CTabControl*>(widget)) {
        QTabBar* bar = tabs->TabBar();
        if (index < 0 || index > bar->count()) {
            index = bar->count();
        }
        // The first tab of an empty strip becomes current at once, which would be reported as the
        // user's change.
        const CProgramChange change(m_nTabChangesByProgram);
        return bar->insertTab(index, ToQString(text));
    }
    return -1;
}

bool CQtDialogControls::DoDeleteEntry(int id, int index) {
    QWidget* widget = GetWidget(id);
    // An unknown id has a count of 0, so every index fails here and widget is not used.
    if (index < 0 || index >= DoGetEntryCount(id)) {
        return false;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Qt moves the selection to a neighbour when the current item is removed. Reading this
        // first lets the list end up with nothing selected; removing another entry leaves the
        // selected one alone.
        const bool wasSelected = combo->currentIndex() == index;
        combo->removeItem(index);
        if (wasSelected) {
            combo->setCurrentIndex(-1);
        }
        return true;
    }
    if (auto* tabs = dynamic_cast<CTabControl*>(widget)) {
        const CProgramChange change(m_nTabChangesByProgram);
        tabs->TabBar()->removeTab(index);
        return true;
    }
    return false;
}

void CQtDialogControls::DoClearEntries(int id) {
    QWidget* widget = GetWidget(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->clear();
    } else if (auto* tabs = dynamic_cast<CTabControl*>(widget)) {
        const CProgramChange change(m_nTabChangesByProgram);
        // Removes from the end; one guard covers the whole loop, as the current tab may change on
        // the way.
        while (tabs->TabBar()->count() > 0) {
            tabs->TabBar()->removeTab(tabs->TabBar()->count() - 1);
        }
    }
}

// 0 for unknown ids and other widgets, which the index checks in the other entry methods rely on.
int CQtDialogControls::DoGetEntryCount(int id) const {
    QWidget* widget = GetWidget(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->count();
    }
    if (auto* tabs = dynamic_cast<CTabControl*>(widget)) {
        return tabs->TabBar()->count();
    }
    return 0;
}

std::string CQtDialogControls::DoGetEntryText(int id, int index) const {
    QWidget* widget = GetWidget(id);
    if (index < 0 || index >= DoGetEntryCount(id)) {
        return {};
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return ToStdString(combo->itemText(index));
    }
    if (auto* tabs = dynamic_cast<CTabControl*>(widget)) {
        return ToStdString(tabs->TabBar()->tabText(index));
    }
    return {};
}

int CQtDialogControls::DoGetSelection(int id) const {
    QWidget* widget = GetWidget(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentIndex();
    }
    if (auto* tabs = dynamic_cast<CTabControl*>(widget)) {
        return tabs->TabBar()->currentIndex();
    }
    return kNoSelection;
}

// For a drop-down list an invalid index still clears the selection: with 3 entries, index 5
// deselects and returns false, while kNoSelection deselects and returns true.
bool CQtDialogControls::DoSelect(int id, int index) {
    QWidget* widget = GetWidget(id);
    const bool valid = index >= 0 && index < DoGetEntryCount(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setCurrentIndex(valid ? index : -1);
        return valid || index == kNoSelection;
    }
    if (auto* tabs = dynamic_cast<CTabControl*>(widget)) {
        if (!valid) {
            return false;  // a tab strip keeps its current tab
        }
        const CProgramChange change(m_nTabChangesByProgram);
        tabs->TabBar()->setCurrentIndex(index);
        return true;
    }
    return false;
}

int CQtDialogControls::DoGetPosition(int id) const {
    auto* progress = qobject_cast<QProgressBar*>(GetWidget(id));
    return progress != nullptr ? progress->value() : 0;
}

void CQtDialogControls::DoSetPosition(int id, int position) {
    if (auto* progress = qobject_cast<QProgressBar*>(GetWidget(id))) {
        // Qt ignores a value outside the bar's range, so the position is limited first: 130
        // becomes 100 and -5 becomes 0.
        progress->setValue(std::clamp(position, 0, 100));
    }
}

bool CQtDialogControls::DoClick(int id) {
    auto* button = qobject_cast<QAbstractButton*>(GetWidget(id));
    if (button == nullptr || button->isHidden() || !button->isEnabledTo(m_built.host)) {
        return false;
    }
    // click() emits clicked, and the connection made in Connect notifies the handler before this
    // returns. A call to NotifyCommand here would report it twice.
    button->click();
    return true;
}

// Acts as the user would: it refuses hidden or disabled controls and reports the choice, unlike
// DoSelect.
bool CQtDialogControls::DoChoose(int id, int index) {
    QWidget* widget = GetWidget(id);
    if (widget == nullptr || widget->isHidden() || !widget->isEnabledTo(m_built.host) ||
        index < 0 || index >= DoGetEntryCount(id)) {
        return false;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setCurrentIndex(index);
        // Sent even when the entry was already current, just as activated does for the user.
        NotifyCommand(id, CBN_SELCHANGE);
        return true;
    }
    if (auto* tabs = dynamic_cast<CTabControl*>(widget)) {
        const bool changed = tabs->TabBar()->currentIndex() != index;
        {
            // The guard silences the signal and ends with this block, before the notification. The
            // handler then runs with the counter back down, so tab changes the user makes while it
            // runs are still reported.
            const CProgramChange change(m_nTabChangesByProgram);
            tabs->TabBar()->setCurrentIndex(index);
        }
        if (changed) {
            NotifyCommand(id, TCN_SELCHANGE);
        }
        return true;
    }
    return false;
}

}  // namespace ui
