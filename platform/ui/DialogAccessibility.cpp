// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>

#include <limits>
#include <map>

namespace ui {

using resources::ControlKind;

namespace {

// Tells assistive tools what the widgets of a built dialog are, and works out names from the
// dialog's layout. Each Describe function registers an accessibility interface for one widget; Qt
// then queries it, and it answers from the live widget. NameControlsByLabels and
// PlaceControlsInGroupBoxes work on the whole dialog: the first ties labels to controls and names
// boxes without a caption, the second moves controls into the boxes around them. The property
// named here is set by the second, and read when a button's name is built or a group's caption
// changes.
const char* const kNamedWithGroupProperty = "halvernNamedWithGroup";

// Drops every & (the mark of a shortcut letter) and folds white space, line breaks included, into
// single spaces: "&Disc\n type" becomes "Disc type". The text is taken by value because remove()
// changes it in place.
QString Plain(QString text) {
    return text.remove(u'&').simplified();
}

// A check box or radio button as assistive tools see it: every action they can take is the
// user's click, so the page's handler runs as for a click or the space bar.
class CButtonAccessible final : public QAccessibleWidget {
public:
    CButtonAccessible(QAbstractButton* button, QAccessible::Role role)
        : QAccessibleWidget(button, role) {}

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name) {
            return ButtonAccessibleName(*Button());
        }
        return QAccessibleWidget::text(type);
    }
    // The base state covers what any widget has; the check mark is added here, from the button as
    // it is at the moment of the query.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Button()->isEnabled()) {
            // A radio button is only ever pressed; a check box is toggled too.
            if (role() == QAccessible::CheckBox) {
                // Prepended before the press action, so an enabled check box lists press, then
                // toggle, then the base names.
                names.prepend(toggleAction());
            }
            names.prepend(pressAction());
        }
        return names;
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() || actionName == toggleAction()) {
            // A tool may still hold an action name from before the button was disabled or hidden,
            // so both are tested again when the action arrives.
            if (Button()->isEnabled() && Button()->isVisible()) {
                Button()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    // The cast holds because the constructor accepts only a QAbstractButton.
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A static text reads as its text; a blank one (a value not known yet, " ") is nothing to read
// and keeps out of the screen reader's way. A label with a buddy names what it labels.
class CStaticTextAccessible final : public QAccessibleWidget {
public:
    explicit CStaticTextAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text type) const override {
        // A name set on the label itself wins, through the base class. Otherwise the name is the
        // text shown now, so a changed value needs no new registration.
        if (type == QAccessible::Name && Label()->accessibleName().isEmpty()) {
            return Plain(Label()->text());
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
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto relations = QAccessibleWidget::relations(match);
        // match is a set of flags, so the buddy is looked up only when this relation is asked for;
        // the base class's relations are kept.
        if ((match & QAccessible::Labelled) != 0 && Label()->buddy() != nullptr) {
            if (QAccessibleInterface* buddy =
                    QAccessible::queryAccessibleInterface(Label()->buddy())) {
                relations.append({buddy, QAccessible::Labelled});
            }
        }
        return relations;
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

    // Worked out at each query, because the host may be put inside another window after it was
    // registered. The role handed to the base constructor is therefore not the one reported.
    QAccessible::Role role() const override {
        if (!widget()->isWindow()) {
            return QAccessible::Pane;
        }
        return m_bAppWindow ? QAccessible::Window : QAccessible::Dialog;
    }

private:
    bool m_bAppWindow;
};

// One tab of a tab strip: selected while it is the current tab; pressing it makes it current
// as a click does.
class CTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Stands for a position, not for a certain tab: after tabs are moved or removed, it speaks for
    // whichever tab is now at index.
    CTabAccessible(QTabBar* bar, int index) : m_pBar(bar), m_nIndex(index) {}

    int Index() const { return m_nIndex; }

    // The pointer becomes null when the bar is destroyed, and the index can lie past the end once
    // tabs are removed. text, state, rect and doAction test this before they touch the bar.
    bool isValid() const override { return m_pBar && m_nIndex < m_pBar->count(); }
    // A tab is not a QObject, so Qt cannot find this interface through an object;
    // CTabBarAccessible keeps its id instead.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Gives the interface registered for the bar, which indexOfChild compares with itself.
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_pBar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text type) const override {
        if (!isValid()) {
            return {};
        }
        if (type == QAccessible::Name) {
            const QString name = m_pBar->accessibleTabName(m_nIndex);
            // A name set for assistive tools wins over the visible caption.
            return name.isEmpty() ? Plain(m_pBar->tabText(m_nIndex)) : name;
        }
        if (type == QAccessible::Description) {
            return m_pBar->tabToolTip(m_nIndex);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const bool bCurrent = m_pBar->currentIndex() == m_nIndex;
        state.selectable = true;
        state.selected = bCurrent;
        state.focusable = m_pBar->focusPolicy() != Qt::NoFocus;
        // The keyboard focus belongs to the bar as a whole, so only the current tab can pass it on
        // as its own.
        state.focused = bCurrent && m_pBar->hasFocus();
        // Either the whole bar or this one tab may be disabled, and the same holds for being
        // hidden below.
        state.disabled = !m_pBar->isEnabled() || !m_pBar->isTabEnabled(m_nIndex);
        state.invisible = !m_pBar->isVisible() || !m_pBar->isTabVisible(m_nIndex);
        return state;
    }
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect tab = m_pBar->tabRect(m_nIndex);
        // tabRect is in the bar's coordinates, but screen coordinates are expected here; only the
        // corner has to be mapped.
        return {m_pBar->mapToGlobal(tab.topLeft()), tab.size()};
    }
    // Callers reach the press action through this cast; without it doAction would not be found.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override {
        // A click on a disabled tab does nothing, so the action does nothing there either.
        if (actionName == pressAction() && isValid() && !state().disabled) {
            m_pBar->setCurrentIndex(m_nIndex);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_pBar;
    int m_nIndex;
};

// A tab strip: its tabs are its children, named after the current one.
class CTabBarAccessible final : public QAccessibleWidget {
public:
    explicit CTabBarAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    // With no QObject behind them, the tab interfaces would not go away with a widget, so the
    // strip deletes those it has made.
    ~CTabBarAccessible() override {
        for (const auto& [index, id] : m_tabs) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    // A copy would delete the same ids a second time.
    CTabBarAccessible(const CTabBarAccessible&) = delete;
    CTabBarAccessible& operator=(const CTabBarAccessible&) = delete;

    int childCount() const override { return Bar()->count(); }
    // Makes a tab's interface at the first request and gives out the same one afterwards, so a
    // tool sees a stable object. Registering hands it to Qt and returns the id by which it is
    // found again.
    QAccessibleInterface* child(int index) const override {
        // Also catches -1, the current index of an empty bar, which focusChild may pass.
        if (index < 0 || index >= Bar()->count()) {
            return nullptr;
        }
        if (const auto found = m_tabs.find(index); found != m_tabs.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* tab = new CTabAccessible(Bar(), index);
        m_tabs.emplace(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The cast gives null for a null pointer or an interface of another type; the parent test
        // then turns away tabs of another strip.
        const auto* tab = dynamic_cast<const CTabAccessible*>(child);
        return tab != nullptr && tab->parent() == this ? tab->Index() : -1;
    }
    // The point is in screen coordinates, like the rectangles it is tested against.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int index = 0; index < Bar()->count(); ++index) {
            if (QAccessibleInterface* tab = child(index); tab && tab->rect().contains(x, y)) {
                return tab;
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return Bar()->hasFocus() ? child(Bar()->currentIndex()) : nullptr;
    }
    QString text(QAccessible::Text type) const override {
        // An empty bar has no current tab; its name is left to the base class.
        if (type == QAccessible::Name && Bar()->currentIndex() >= 0) {
            return Plain(Bar()->tabText(Bar()->currentIndex()));
        }
        return QAccessibleWidget::text(type);
    }

private:
    QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }

    // Tab position to interface id, filled by child(), which is const. An entry stays when its tab
    // is removed; the range test in child() keeps it back until a tab is at that position again.
    mutable std::map<int, QAccessible::Id> m_tabs;
};

// A read-only value (CValueEditControl) as assistive tools see it: read-only text named by its
// label, whose one line and one run of attributes are its whole text. With Qt's own description
// of a line edit a screen reader said "Goo" for "Good".
class CValueAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CValueAccessible(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // The text methods below are reached only through this cast; other interfaces are left to the
    // base class.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) {
            return Edit()->text();
        }
        return QAccessibleWidget::text(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The role is that of an editable text, so the state has to say that this one cannot be
        // changed, though its text can be selected.
        state.readOnly = true;
        state.editable = false;
        state.selectableText = true;
        return state;
    }

    // A line edit has one selection at most, so index 0 is the only one known here and in the
    // methods below. Without a selection both offsets are 0.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && Edit()->hasSelectedText()) {
            *startOffset = Edit()->selectionStart();
            *endOffset = *startOffset + Edit()->selectionLength();
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        // Since there can be only one selection, adding one replaces the one before.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            Edit()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            // QLineEdit takes a start and a length: offsets 2 and 5 become start 2, length 3.
            Edit()->setSelection(startOffset, endOffset - startOffset);
        }
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        // endOffset is not included: 1 to 3 of "Good" gives "oo".
        return Edit()->text().mid(startOffset, endOffset - startOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        // The value is a single line, so line, paragraph and unbounded text all mean the whole of
        // it: "Good" gives 0 and 4 at any offset. Smaller units, such as words, are left to Qt.
        if (boundaryType == QAccessible::LineBoundary ||
            boundaryType == QAccessible::ParagraphBoundary ||
            boundaryType == QAccessible::NoBoundary) {
            *startOffset = 0;
            *endOffset = characterCount();
            return Edit()->text();
        }
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    QRect characterRect(int offset) const override {
        // Where the character is drawn, near enough for a review cursor.
        const QFontMetrics metrics = Edit()->fontMetrics();
        const QString text = Edit()->text();
        const QRect area = Edit()->contentsRect();
        // Right-aligned text ends at the right edge, so it starts its own width before that edge;
        // otherwise measuring begins at the left edge.
        const int start = (Edit()->alignment() & Qt::AlignRight) != 0
                              ? area.right() - metrics.horizontalAdvance(text)
                              : area.left();
        const int x = start + metrics.horizontalAdvance(text.left(offset));
        // The position after the last character is a valid cursor place and gets a rectangle
        // without width.
        const int width = offset < text.size() ? metrics.horizontalAdvance(text.at(offset)) : 0;
        return {Edit()->mapToGlobal(QPoint(x, area.top())), QSize(width, metrics.height())};
    }
    int offsetAtPoint(const QPoint& point) const override {
        // Tests the very rectangles that characterRect reports, so both directions agree; a point
        // outside them gives -1.
        for (int offset = 0; offset < characterCount(); ++offset) {
            if (characterRect(offset).contains(point)) {
                return offset;
            }
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    // One run of attributes over the whole text; screen readers split the line they speak by
    // these runs, and one that stops short of the end drops the last character.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        static_cast<void>(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
};

// A static frame a page paints into: a picture.
class CPictureAccessible final : public QAccessibleWidget {
public:
    explicit CPictureAccessible(QFrame* frame) : QAccessibleWidget(frame, QAccessible::Graphic) {}
};

bool IsStaticText(ControlKind kind) {
    return kind == ControlKind::StaticLeft || kind == ControlKind::StaticRight ||
           kind == ControlKind::StaticCenter;
}

// Edges may touch, and equal rectangles contain each other, which is why FindGroupBoxOf has to
// leave out the control itself.
bool Contains(const resources::S_DIALOG_RECT& outer, const resources::S_DIALOG_RECT& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}

}  // namespace

// Registering passes the interface to Qt, which deletes it along with the widget; this goes for
// the functions below as well.
void DescribeRadioButton(CRadioButtonControl& button) {
    // Registered ahead of any query, so Qt's own description of the class is never made.
    QAccessible::registerAccessibleInterface(
        new CButtonAccessible(&button, QAccessible::RadioButton));
}

void DescribeCheckBox(QAbstractButton& button) {
    QAccessible::registerAccessibleInterface(new CButtonAccessible(&button, QAccessible::CheckBox));
}

// bAppWindow matters only while host is a window of its own; inside another window it reads as a
// pane either way.
void DescribeDialogHost(QWidget& host, bool bAppWindow) {
    QAccessible::registerAccessibleInterface(new CDialogHostAccessible(&host, bAppWindow));
}

void DescribeStaticText(QLabel& label) {
    QAccessible::registerAccessibleInterface(new CStaticTextAccessible(&label));
}

void DescribeValueEdit(QLineEdit& edit) {
    QAccessible::registerAccessibleInterface(new CValueAccessible(&edit));
}

void DescribePicture(QFrame& frame) {
    QAccessible::registerAccessibleInterface(new CPictureAccessible(&frame));
}

// No tab interfaces are made yet; they come into being when child() is first asked for them.
void DescribeTabBar(QTabBar& bar) {
    QAccessible::registerAccessibleInterface(new CTabBarAccessible(&bar));
}

// Call it after the bar has switched: the events carry no values, so a listener asks the tabs, and
// they answer from the bar's current index.
void NotifyTabSelection(QTabBar& bar, int previous, int current) {
    // With no assistive tool listening, the work of making interfaces and events is spared.
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(&bar);
    if (strip == nullptr) {
        return;
    }
    for (const int index : {previous, current}) {
        // A position without a tab, such as -1 for no previous one, gives null and is passed over.
        if (QAccessibleInterface* tab = strip->child(index)) {
            QAccessible::State changed;
            // This marks which part of the state has changed, not its new value, so it is true for
            // the tab that lost the selection too.
            changed.selected = true;
            QAccessibleStateChangeEvent event(tab, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QString ButtonAccessibleName(const QAbstractButton& button) {
    if (!button.accessibleName().isEmpty()) {
        return button.accessibleName();
    }
    QString name = Plain(button.text());
    // A marked button in a box "Mode" with the text "Auto" is named "Mode Auto". This needs the
    // button to be a direct child of the box, as PlaceControlsInGroupBoxes makes it; without a
    // caption the button's text stands alone.
    if (button.property(kNamedWithGroupProperty).toBool()) {
        if (const auto* group = qobject_cast<const QGroupBox*>(button.parentWidget())) {
            if (const QString caption = Plain(group->title()); !caption.isEmpty()) {
                name = caption + u' ' + name;
            }
        }
    }
    return name;
}

// Compares the rectangles of the dialog's source, not the widgets' present geometry, so moving or
// widening a widget does not change the result. Null when no text fits.
QWidget* FindLabelOf(const S_BUILT_DIALOG& built, std::size_t index) {
    const resources::S_DIALOG_RECT& rect = built.controls[index].source->rect;
    // Doubling avoids losing a half to integer division: a control at y 20 with height 13 has its
    // middle at 26.5, kept here as 53.
    const int middle2 = 2 * rect.y + rect.cy;  // twice the vertical middle
    QWidget* best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (const S_BUILT_CONTROL& control : built.controls) {
        const resources::S_DIALOG_RECT& other = control.source->rect;
        // The control itself may be a static text, so it must be kept from becoming its own label;
        // a blank text would name nothing.
        if (&control == &built.controls[index] || !IsStaticText(control.source->kind) ||
            ToQString(ControlText(*control.source, built.language)).trimmed().isEmpty()) {
            continue;
        }
        int distance = std::numeric_limits<int>::max();
        // The text may reach up to 2 units into the control, and its height must span the
        // control's middle. A text at x 7 with width 50, beside a control at x 60, scores 3.
        if (other.x + other.cx <= rect.x + 2 && 2 * other.y <= middle2 &&
            middle2 <= 2 * (other.y + other.cy)) {
            distance = rect.x - (other.x + other.cx);  // on the same line, to the left
        } else if (other.y + other.cy <= rect.y + 2 && other.x < rect.x + rect.cx &&
                   rect.x < other.x + other.cx) {
            // The 1000 puts texts above behind those to the left: a gap of 4 above scores 1004, so
            // a text 60 units to the left still wins.
            distance = 1000 + rect.y - (other.y + other.cy);  // right above
        }
        // A text that fits neither rule keeps the maximum and can never pass this test; of two
        // equal distances the first in the list stays.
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
        const ControlKind kind = control.source->kind;
        if (kind == ControlKind::GroupBox) {
            // A box without a caption is named by the first text inside it ("Mode").
            auto* group = qobject_cast<QGroupBox*>(control.widget);
            // A caption already names its box and is left alone.
            if (group == nullptr || !group->title().isEmpty()) {
                continue;
            }
            // First means first in the dialog's list of controls, not the topmost on screen.
            for (const S_BUILT_CONTROL& inner : built.controls) {
                const QString text = ToQString(ControlText(*inner.source, built.language));
                if (IsStaticText(inner.source->kind) && !text.trimmed().isEmpty() &&
                    Contains(control.source->rect, inner.source->rect)) {
                    group->setAccessibleName(Plain(text));
                    break;
                }
            }
            continue;
        }
        // A right-aligned text is a value: the label beside it says what it is.
        if (kind != ControlKind::Edit && kind != ControlKind::Custom &&
            kind != ControlKind::StaticRight) {
            continue;
        }
        // Qt names a widget after the label whose buddy it is, with the label's text of the
        // moment.
        if (auto* label = dynamic_cast<QLabel*>(FindLabelOf(built, i))) {
            label->setBuddy(control.widget);
        }
    }
}

QWidget* FindGroupBoxOf(const S_BUILT_DIALOG& built, std::size_t index) {
    const resources::S_DIALOG_CONTROL& control = *built.controls[index].source;
    const S_BUILT_CONTROL* best = nullptr;
    for (const S_BUILT_CONTROL& group : built.controls) {
        if (group.source->kind != ControlKind::GroupBox || group.source == &control ||
            !Contains(group.source->rect, control.rect)) {
            continue;
        }
        // A box inside the best one so far fits more closely, so of nested boxes the innermost
        // wins, whichever comes first in the list.
        if (best == nullptr || Contains(best->source->rect, group.source->rect)) {
            best = &group;
        }
    }
    return best != nullptr ? best->widget : nullptr;
}

void PlaceControlsInGroupBoxes(S_BUILT_DIALOG& built) {
    for (std::size_t i = 0; i < built.controls.size(); ++i) {
        S_BUILT_CONTROL& control = built.controls[i];
        // The mark is set before the tests below, so it is there even on a control that stays on
        // the dialog.
        if ((control.source->style & resources::kControlNamedWithGroup) != 0) {
            control.widget->setProperty(kNamedWithGroupProperty, true);
        }
        QWidget* group = FindGroupBoxOf(built, i);
        // Group boxes themselves are never moved, so nested ones remain siblings and their
        // positions keep the dialog's origin. The shared parent is needed because the two
        // geometries are compared and shifted in the same coordinates.
        if (control.source->kind == ControlKind::GroupBox || group == nullptr ||
            group->parentWidget() != control.widget->parentWidget() ||
            !group->geometry().contains(control.widget->geometry())) {
            continue;  // a text widened past its box stays on the dialog, whole
        }
        // setParent hides a widget, so its state is taken first and put back last. isHidden tells
        // whether it was hidden on purpose; isVisible would be false for every control of a dialog
        // not yet shown.
        const bool bHidden = control.widget->isHidden();
        // With the new parent the origin changes: a control at (30, 50) in a box at (20, 40) goes
        // to (10, 10) and stays in place on screen.
        const QRect geometry = control.widget->geometry().translated(-group->pos());
        control.widget->setParent(group);
        control.widget->setGeometry(geometry);
        control.widget->setVisible(!bHidden);
    }
}

// Call it once the new title is set. The event holds no name; a tool that asks again gets one
// built by ButtonAccessibleName from the caption of that moment.
void NotifyGroupCaptionChanged(QGroupBox& group) {
    if (!QAccessible::isActive()) {
        return;
    }
    // Direct children are enough, since a button takes its caption from its parent alone.
    for (QObject* child : group.children()) {
        if (child->property(kNamedWithGroupProperty).toBool()) {
            QAccessibleEvent event(child, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

}  // namespace ui
