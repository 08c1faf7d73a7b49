// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns a dialog template into Qt widgets on a host widget. Dialog units are mapped through the
// base units of the dialog font, so the layout keeps its proportions with any font and scale.
#include "platform/ui/DialogControls.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/QtText.h"

#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QTabBar;

namespace ui {

// Stand-in for a custom control whose window class has no factory; the page may replace it.
class CCustomControlPlaceholder : public QWidget {
public:
    CCustomControlPlaceholder(QString className, QWidget* parent);
    const QString& ClassName() const { return m_className; }

private:
    QString m_className;
};

// A static frame that pages paint pictures into.
class CStaticFrameControl : public QFrame {
public:
    using PaintHandler = std::function<void(QPainter& painter)>;
    explicit CStaticFrameControl(QWidget* parent);
    // Called after the frame itself is drawn, with a painter on the frame.
    void SetPaintHandler(PaintHandler handler) { m_paintHandler = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintHandler m_paintHandler;
};

// Gives frame a plain 1-pixel box in the style's dark shade, in the highlight colour while the
// frame has the focus. The box is filled rather than stroked, so all four sides stay whole at a
// fractional scale, where the styles' panel frames lose sides under the contents.
void SetPlainBoxFrame(QFrame& frame);

// A group box drawn as the templates expect: the frame's top edge runs through the middle of
// the title, and the title starts a little in from the left edge on the dialog's background.
class CGroupBoxControl : public QGroupBox {
public:
    CGroupBoxControl(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}
    // Where the title is drawn, in the box's coordinates; empty without a title.
    QRect TitleRect() const;
    // The frame's rectangle, in the box's coordinates.
    QRect FrameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An auto radio button: a user's click ticks it and unticks the other radio buttons of its
// group (those of its dialog with the same group number); a program's setChecked changes only
// itself. dialog is the widget the template is built on.
class CRadioButtonControl : public QRadioButton {
public:
    CRadioButtonControl(const QString& text, int group, QWidget* dialog);
    int Group() const { return m_nGroup; }

protected:
    void nextCheckState() override;

private:
    int m_nGroup;
    QPointer<QWidget> m_pDialog;
};

// A read-only value that the page writes (a sector count, a time code): drawn like static text,
// reached with the Tab key without its text being selected, with a focus frame while it has the
// focus, and a new value leaves the caret and selection where they were, so a screen reader
// hears the new value and no selection change.
class CValueEditControl : public QLineEdit {
public:
    CValueEditControl(const QString& text, Qt::Alignment alignment, QWidget* parent);
    void SetValueText(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Tab strip plus a framed display area. The pages are separate widgets of the same parent,
// placed over DisplayRect().
class CTabControl : public QWidget {
public:
    explicit CTabControl(QWidget* parent);
    QTabBar* TabBar() const { return m_pTabBar; }
    QFrame* Pane() const { return m_pPane; }
    // The display area for the pages, in the parent's coordinates.
    QRect DisplayRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int TabStripHeight() const;
    void LayOut();

    QTabBar* m_pTabBar;
    QFrame* m_pPane;
    int m_nCurrentTab = -1;  // for the selection change assistive tools are told of
};

// Creates the widget of a custom control class on parent.
using CustomControlFactory = std::function<QWidget*(QWidget* parent)>;

// Makes className known to the builder, like registering a window class. Returns true also
// when the class was known already (the first factory stays).
bool RegisterCustomControlClass(std::string_view className, CustomControlFactory factory);
bool IsCustomControlClassRegistered(std::string_view className);
void UnregisterCustomControlClass(std::string_view className);

struct S_BUILD_OPTIONS {
    platform::UiLanguage language = platform::UiLanguage::English;
    // Asked before the registered classes; nullptr answers fall through to them.
    std::function<QWidget*(std::string_view className, QWidget* parent)> customFactory;
    // Picture of an icon control; a null pixmap falls back to the application's window icon.
    std::function<QPixmap(int iconId)> iconProvider;
};

struct S_BUILT_CONTROL {
    const resources::S_DIALOG_CONTROL* source = nullptr;
    int group = 0;
    QWidget* widget = nullptr;
};

struct S_BUILT_DIALOG {
    const resources::S_DIALOG_TEMPLATE* dialog = nullptr;
    platform::UiLanguage language = platform::UiLanguage::English;
    QWidget* host = nullptr;
    QFont font;
    S_DIALOG_BASE_UNITS baseUnits;
    std::vector<S_BUILT_CONTROL> controls;  // template order
};

// The template's font: the named family when the system has it (the templates name fonts
// Linux lacks, so in practice the application's default UI family), at the template's size.
QFont DialogFont(const resources::S_DIALOG_TEMPLATE& dialog);
// Base units of font as the imitated dialog manager computes them: x the average width of the 52
// Latin letters, y the line height.
S_DIALOG_BASE_UNITS ComputeBaseUnits(const QFont& font);
// The base units a template is built with: those of its font, with x widened where needed so
// that the template texts of every template sharing the font, in the language shown, fit their
// controls, at most by a quarter; measured once per font and language. Linux fonts are wider for
// their letter average than the fonts the templates were drawn for; widening all of them alike
// keeps the proportions and keeps pages the size of the main window's tab area.
S_DIALOG_BASE_UNITS ComputeDialogBaseUnits(const resources::S_DIALOG_TEMPLATE& dialog,
                                           const QFont& font, platform::UiLanguage language);
QRect DialogRectToQRect(const resources::S_DIALOG_RECT& rect, const S_DIALOG_BASE_UNITS& base);

// Where widget, a control of a dialog built on host, lies in host's coordinates: controls sit
// inside the group box that frames them.
QRect DialogGeometry(const QWidget& widget, const QWidget& host);

// Builds every control of dialog on host, in template order (group boxes lowest), each inside
// the group box that frames it where it fits, and sets the host's font, size and button-face
// background.
S_BUILT_DIALOG BuildDialogControls(QWidget& host, const resources::S_DIALOG_TEMPLATE& dialog,
                                   const S_BUILD_OPTIONS& options);

}  // namespace ui
