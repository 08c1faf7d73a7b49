// SPDX-License-Identifier: GPL-3.0-or-later
// Layout checks on every dialog the program shows, in the session's language, at the scale given
// by QT_SCALE_FACTOR (the test runs in both languages at 100 %, 125 %, 150 % and 200 %): no
// control's text is clipped, no two controls overlap unless their template rectangles do, and every
// control lies inside its parent.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include <sstream>

#include "tests/app/WindowTour.h"

namespace {

using platform::UiLanguage;

QString VisibleText(QString text) {
    return text.remove(u'&');
}

bool TemplateRectsOverlap(const resources::S_DIALOG_RECT& a, const resources::S_DIALOG_RECT& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

std::string Describe(const QRect& rect) {
    std::ostringstream out;
    out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    return out.str();
}

// Why the text of widget does not fit, or an empty string.
// What clips a label's text, wrapped as the label wraps it; empty when nothing does.
std::string LabelClipping(QLabel* label, const QFontMetrics& metrics) {
    std::ostringstream why;
    const QString text = label->text();
    if (text.trimmed().isEmpty()) {
        return {};
    }
    const QRect area = label->contentsRect();
    const QRect needed =
        metrics.boundingRect(area, static_cast<int>(label->alignment()) | Qt::TextWordWrap, text);
    if (needed.width() > area.width() || needed.height() > area.height()) {
        why << "label needs " << needed.width() << "x" << needed.height() << ", has "
            << area.width() << "x" << area.height();
    }
    return why.str();
}

// What clips a check box's or radio button's text beside its indicator; empty when nothing does.
std::string ButtonClipping(QAbstractButton& button, bool bRadio, const QFontMetrics& metrics) {
    std::ostringstream why;
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect area = button.style()->subElementRect(
        bRadio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, &button);
    const int needed = metrics.horizontalAdvance(VisibleText(button.text()));
    if (needed > area.width() || metrics.ascent() + metrics.descent() > button.height()) {
        why << "button text needs " << needed << "x" << metrics.ascent() + metrics.descent()
            << ", has " << area.width() << "x" << button.height();
    }
    return why.str();
}

// What clips a push button's text inside its margins; empty when nothing does.
std::string PushButtonClipping(QPushButton* push, const QFontMetrics& metrics) {
    std::ostringstream why;
    const int margin = push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
    const int needed = metrics.horizontalAdvance(VisibleText(push->text())) + margin;
    if (needed > push->width() || metrics.ascent() + metrics.descent() > push->height()) {
        why << "push button text needs " << needed << ", has " << push->width() << "x"
            << push->height();
    }
    return why.str();
}

// What clips the title of one of our group boxes: it fits, starts inside the frame, and the frame's
// top edge runs through it; empty when nothing does.
std::string GroupBoxTitleClipping(ui::CGroupBoxControl* box, const QFontMetrics& metrics) {
    std::ostringstream why;
    if (box->title().isEmpty()) {
        return {};
    }
    const QRect title = box->TitleRect();
    const QRect frame = box->FrameRect();
    const int needed = metrics.horizontalAdvance(VisibleText(box->title()));
    // The title fits, starts inside the frame, and the frame's top edge runs through it.
    if (needed > title.width() || title.left() <= frame.left() || title.right() >= box->width() ||
        frame.top() <= title.top() || frame.top() >= title.bottom()) {
        why << "group title needs " << needed << " at " << Describe(title) << ", frame "
            << Describe(frame);
    }
    return why.str();
}

// What clips the title of a group box that the style draws; empty when nothing does.
std::string StyledGroupTitleClipping(QGroupBox* group, const QFontMetrics& metrics) {
    std::ostringstream why;
    if (group->title().isEmpty()) {
        return {};
    }
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, group);
    const int needed = metrics.horizontalAdvance(VisibleText(group->title()));
    if (needed > label.width() || label.right() >= group->width()) {
        why << "group title needs " << needed << ", label area " << Describe(label);
    }
    return why.str();
}

// What clips the current text of a drop-down list; empty when nothing does.
std::string ComboBoxClipping(QComboBox* combo, const QFontMetrics& metrics) {
    std::ostringstream why;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = combo->currentText();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    const int needed = metrics.horizontalAdvance(combo->currentText());
    if (needed > field.width()) {
        why << "drop-down list text needs " << needed << ", has " << field.width();
    }
    return why.str();
}

// What clips an edit's text inside its frame and margins; empty when nothing does.
std::string EditClipping(QLineEdit* edit, const QFontMetrics& metrics) {
    std::ostringstream why;
    const int needed = metrics.horizontalAdvance(edit->text());
    const QMargins margins = edit->textMargins();
    const int frame = edit->hasFrame() ? 2 * edit->style()->pixelMetric(
                                                 QStyle::PM_DefaultFrameWidth, nullptr, edit)
                                       : 0;
    const int width = edit->width() - frame - margins.left() - margins.right() - 4;
    if (needed > width || metrics.height() > edit->height()) {
        why << "edit text needs " << needed << "x" << metrics.height() << ", has " << width << "x"
            << edit->height();
    }
    return why.str();
}

std::string TextClipping(QWidget& widget) {
    const QFontMetrics metrics = widget.fontMetrics();
    if (auto* label = dynamic_cast<QLabel*>(&widget)) {
        return LabelClipping(label, metrics);
    }
    if (dynamic_cast<QCheckBox*>(&widget) != nullptr ||
        dynamic_cast<QRadioButton*>(&widget) != nullptr) {
        return ButtonClipping(static_cast<QAbstractButton&>(widget),
                              dynamic_cast<QRadioButton*>(&widget) != nullptr, metrics);
    }
    if (auto* push = dynamic_cast<QPushButton*>(&widget)) {
        return PushButtonClipping(push, metrics);
    }
    if (auto* box = dynamic_cast<ui::CGroupBoxControl*>(&widget)) {
        return GroupBoxTitleClipping(box, metrics);
    }
    if (auto* group = dynamic_cast<QGroupBox*>(&widget)) {
        return StyledGroupTitleClipping(group, metrics);
    }
    if (auto* combo = dynamic_cast<QComboBox*>(&widget)) {
        return ComboBoxClipping(combo, metrics);
    }
    if (auto* edit = dynamic_cast<QLineEdit*>(&widget)) {
        return EditClipping(edit, metrics);
    }
    return {};
}

// Why the frame of a framed control does not show on all four sides in its picture at the
// screen's pixel ratio, or an empty string.
std::string MissingFrame(QWidget& widget) {
    const QImage picture = widget.grab().toImage();
    if (picture.width() < 3 || picture.height() < 3) {
        return "no picture";
    }
    const QColor inside = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    const QPoint edges[] = {{0, picture.height() / 2},
                            {picture.width() - 1, picture.height() / 2},
                            {picture.width() / 2, 0},
                            {picture.width() / 2, picture.height() - 1}};
    std::ostringstream why;
    for (const QPoint& edge : edges) {
        if (picture.pixelColor(edge) == inside) {
            why << "no frame at " << edge.x() << "," << edge.y() << " ";
        }
    }
    return why.str();
}

// Why the tab pane's box does not show its left, right and bottom sides in the picture of the
// window it sits in, as the screen shows it, or an empty string. At a fractional scale the pane
// starts between device pixels, which a picture of the pane alone never shows.
std::string MissingPaneSides(ui::CDialogPage& window, ui::CTabControl& tabs) {
    const QImage picture = window.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const QRect pane(tabs.Pane()->mapTo(&window, QPoint(0, 0)), tabs.Pane()->size());
    const int middleX = qRound(pane.center().x() * ratio);
    const int middleY = qRound(pane.center().y() * ratio);
    const QColor inside = picture.pixelColor(qRound((pane.left() + 2) * ratio), middleY);
    // Somewhere within two device pixels of where the side belongs, a pixel of the frame.
    const auto shows = [&](int x0, int y0, int dx, int dy) {
        for (int k = -2; k <= 2; ++k) {
            const QPoint at(x0 + k * dx, y0 + k * dy);
            if (picture.rect().contains(at) && picture.pixelColor(at) != inside) {
                return true;
            }
        }
        return false;
    };
    std::ostringstream why;
    if (!shows(qRound(pane.left() * ratio), middleY, 1, 0)) {
        why << "no left side ";
    }
    if (!shows(qRound((pane.right() + 1) * ratio) - 1, middleY, 1, 0)) {
        why << "no right side ";
    }
    if (!shows(middleX, qRound((pane.bottom() + 1) * ratio) - 1, 0, 1)) {
        why << "no bottom side ";
    }
    return why.str();
}

void CheckLayout(const std::string& where, ui::CDialogPage& dialog) {
    const auto& controls = dialog.QtControls().Built().controls;
    // The dialog itself inside its parent (a page inside the main window).
    if (QWidget* parent = dialog.parentWidget(); parent != nullptr && !dialog.isWindow()) {
        EXPECT_TRUE(parent->rect().contains(dialog.geometry()))
            << where << ": the dialog " << Describe(dialog.geometry()) << " leaves its parent "
            << Describe(parent->rect());
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* widget = controls[i].widget;
        if (!widget->isVisibleTo(&dialog)) {
            continue;
        }
        const std::string name =
            where + ": control " + std::to_string(controls[i].source->id) + " \"" +
            std::string(ControlText(*controls[i].source, dialog.GetLanguage())) + "\"";
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()))
            << name << " at " << Describe(widget->geometry()) << " leaves its parent "
            << Describe(widget->parentWidget()->rect());
        if (controls[i].source->kind == resources::ControlKind::RichEdit) {
            const std::string missing = MissingFrame(*widget);
            EXPECT_TRUE(missing.empty()) << name << ": " << missing;
        }
        // A tab control without tabs shows its whole frame; with its pages, the sides around
        // them.
        if (auto* tabs = dynamic_cast<ui::CTabControl*>(widget)) {
            const std::string missing = tabs->TabBar()->count() == 0
                                            ? MissingFrame(*tabs->Pane())
                                            : MissingPaneSides(dialog, *tabs);
            EXPECT_TRUE(missing.empty()) << name << ": " << missing;
        }
        const std::string clipping = TextClipping(*widget);
        EXPECT_TRUE(clipping.empty()) << name << ": " << clipping;
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* other = controls[j].widget;
            if (!other->isVisibleTo(&dialog) ||
                TemplateRectsOverlap(controls[i].source->rect, controls[j].source->rect)) {
                continue;
            }
            const QRect area = ui::DialogGeometry(*widget, dialog);
            const QRect otherArea = ui::DialogGeometry(*other, dialog);
            EXPECT_FALSE(area.intersects(otherArea))
                << name << " at " << Describe(area) << " overlaps control "
                << controls[j].source->id << " at " << Describe(otherArea);
        }
    }
}

// The session's language (LC_ALL): the fonts a Japanese session gets differ from an English
// one's, so each language runs in a session of its own.
TEST(LayoutChecks, EveryDialogInTheSessionsLanguage) {
    int nDialogs = 0;
    app_test::VisitEveryDialog(
        platform::CurrentUiLanguage(), [&](const std::string& where, ui::CDialogPage& dialog) {
            ++nDialogs;
            CheckLayout(where + " @" + std::to_string(qApp->devicePixelRatio()), dialog);
        });
    // Main window, five pages on D, four on E, two modal dialogs, the window without a drive.
    EXPECT_EQ(nDialogs, 1 + 5 + 1 + 4 + 2 + 1);
}

}  // namespace
