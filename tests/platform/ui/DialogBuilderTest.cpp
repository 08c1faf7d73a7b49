// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogBuilder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolTip>

#include "platform/ui/ToolTips.h"

#include <cmath>

namespace {

using resources::ControlKind;
using resources::FindDialogTemplate;

// Fills host with the controls of one template. The lookup result is dereferenced at once, so
// templateId must name an existing template. Options other than the language keep their defaults,
// which is why a test that needs its own control factory calls ui::BuildDialogControls itself.
ui::S_BUILT_DIALOG Build(QWidget& host, int templateId,
                         platform::UiLanguage language = platform::UiLanguage::English) {
    ui::S_BUILD_OPTIONS options;
    options.language = language;
    return ui::BuildDialogControls(host, *FindDialogTemplate(templateId), options);
}

// The vertical unit is exactly the height of the font. The horizontal one is an average over
// letters, so it is only bounded here: above zero and below the widest character.
TEST(DialogBuilder, BaseUnitsComeFromTheDialogFont) {
    const auto& dialog = *FindDialogTemplate(138);
    const QFont font = ui::DialogFont(dialog);
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(font.family(), QApplication::font().family());  // no such font on Linux
    const ui::S_DIALOG_BASE_UNITS base = ui::ComputeBaseUnits(font);
    const QFontMetricsF metrics(font);
    EXPECT_DOUBLE_EQ(base.y, metrics.height());
    EXPECT_GT(base.x, 0.0);
    EXPECT_LT(base.x, metrics.maxWidth());
    // Template 140 asks for 8 points where 138 asks for 9, which shows that the size is read from
    // the template and is no constant.
    EXPECT_EQ(ui::DialogFont(*FindDialogTemplate(140)).pointSize(), 8);
}

// Every control lands where its dialog units say, whatever font the desktop uses.
TEST(DialogBuilder, ControlsLandOnTheirMappedRectanglesWithAnyFont) {
    // The application font is shared by all tests in the process, so it is saved here and put back
    // after the loops.
    const QFont original = QApplication::font();
    for (const int pointSize : {9, 13}) {
        QFont desktop = original;
        desktop.setPointSize(pointSize);  // the template's size wins over the desktop's
        QApplication::setFont(desktop);
        for (const int templateId : {101, 138, 139, 140, 142}) {
            SCOPED_TRACE(testing::Message() << templateId << " at " << pointSize);
            QWidget host;
            const ui::S_BUILT_DIALOG built = Build(host, templateId);
            const auto& base = built.baseUnits;
            EXPECT_EQ(host.font(), built.font);
            // Four horizontal dialog units make one base.x and eight vertical ones make one
            // base.y. With a cx of 195 and a base.x of 6 the width is 195 * 6 / 4 = 292.5, which
            // lround takes to 293.
            EXPECT_EQ(host.width(), std::lround(built.dialog->cx * base.x / 4));
            EXPECT_EQ(host.height(), std::lround(built.dialog->cy * base.y / 8));
            // The loop below walks the built controls, so a control dropped by the builder would
            // go unnoticed without this count.
            ASSERT_EQ(built.controls.size(), built.dialog->controls.size());
            for (const ui::S_BUILT_CONTROL& control : built.controls) {
                const auto& rect = control.source->rect;
                // DialogGeometry answers in the host's coordinates, the same origin that the
                // template's rectangles use.
                const QRect geometry = ui::DialogGeometry(*control.widget, host);
                EXPECT_EQ(geometry.x(), std::lround(rect.x * base.x / 4)) << control.source->id;
                EXPECT_EQ(geometry.y(), std::lround(rect.y * base.y / 8)) << control.source->id;
                // A one-line text that does not fit even the widened units takes a few
                // pixels more to its right; every other control is exactly as mapped.
                const long mapped = std::lround(rect.cx * base.x / 4);
                const bool bOneLineText = control.source->kind == ControlKind::AutoCheckBox ||
                                          control.source->kind == ControlKind::AutoRadioButton;
                if (bOneLineText) {
                    EXPECT_GE(geometry.width(), mapped) << control.source->id;
                    // The allowance is a tenth in integer division: a mapped width of 57 may grow
                    // to 57 + 5 = 62, and one below 10 may not grow at all.
                    EXPECT_LE(geometry.width(), mapped + mapped / 10) << control.source->id;
                } else {
                    EXPECT_EQ(geometry.width(), mapped) << control.source->id;
                }
                if (control.source->kind != ControlKind::ComboDropDownList) {
                    EXPECT_EQ(geometry.height(), std::lround(rect.cy * base.y / 8));
                }
            }
        }
    }
    QApplication::setFont(original);
}

// Linux fonts are wide for their letter average: the dialogs widen alike so texts fit.
TEST(DialogBuilder, TemplateTextsFitTheirControls) {
    for (const int templateId : {101, 102, 138, 139}) {
        QWidget host;
        const ui::S_BUILT_DIALOG built = Build(host, templateId, platform::UiLanguage::Japanese);
        const ui::S_DIALOG_BASE_UNITS font = ui::ComputeBaseUnits(built.font);
        EXPECT_GE(built.baseUnits.x, font.x);
        // The widening is capped at a quarter: a font unit of 6 may become at most 7.5.
        EXPECT_LE(built.baseUnits.x, font.x * 1.25);
        // Only the horizontal unit is widened. The vertical one stays the font's own, so rows keep
        // their height.
        EXPECT_EQ(built.baseUnits.y, font.y);
        // All templates of one font and language share their base units, so pages fit the
        // main window.
        QWidget mainHost;
        EXPECT_EQ(Build(mainHost, 102, platform::UiLanguage::Japanese).baseUnits.x,
                  built.baseUnits.x);
    }
    // This second part uses the English default of Build and measures the texts in pixels instead
    // of comparing units.
    QWidget host;
    const ui::S_BUILT_DIALOG built = Build(host, 101);
    for (const auto& control : built.controls) {
        const bool radio = qobject_cast<QRadioButton*>(control.widget) != nullptr;
        // Only radio buttons and check boxes are measured, since their text has to share the
        // control's width with the indicator.
        if (radio || qobject_cast<QCheckBox*>(control.widget) != nullptr) {
            auto* button = static_cast<QAbstractButton*>(control.widget);
            QStyleOptionButton option;
            // initFrom copies the general widget state such as rectangle, font metrics and
            // direction. It knows nothing of a button's text, so that is set separately.
            option.initFrom(button);
            option.text = button->text();
            // The style reports the area left for the text beside the indicator. Comparing with
            // the full widget width would let a text pass that is cut off by the indicator's
            // share.
            const QRect contents = button->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option,
                button);
            // The advance is fractional and the rectangle is in whole pixels, hence the one pixel
            // of tolerance.
            EXPECT_LE(QFontMetricsF(button->font()).horizontalAdvance(button->text()),
                      contents.width() + 1)
                << control.source->id;
        }
    }
}

TEST(DialogBuilder, EachKindBecomesItsWidget) {
    QWidget host;
    const ui::S_BUILT_DIALOG status = Build(host, 139);
    // Returns the first control with the id, or nullptr. Casting a null pointer gives null again,
    // so a missing control and one of the wrong type both fail at the same ASSERT_NE below.
    const auto widgetOf = [&](const ui::S_BUILT_DIALOG& built, int id) -> QWidget* {
        for (const auto& control : built.controls) {
            if (control.source->id == id) {
                return control.widget;
            }
        }
        return nullptr;
    };
    auto* edit = qobject_cast<QLineEdit*>(widgetOf(status, 1046));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(edit->hasFrame());
    // Alignment is a set of flags that may also hold a vertical part, so the bit is tested and not
    // the whole value.
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    auto* value = qobject_cast<QLabel*>(widgetOf(status, 1065));
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->alignment() & Qt::AlignRight);
    EXPECT_EQ(value->text(), "---");
    EXPECT_NE(qobject_cast<QGroupBox*>(widgetOf(status, 1068)), nullptr);
    // The placeholder appears only while no factory is registered for the class name. The registry
    // is shared between tests, so a test that registers CErrorIndicator has to unregister it
    // again.
    auto* placeholder = dynamic_cast<ui::CCustomControlPlaceholder*>(widgetOf(status, 1022));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->ClassName(), "CErrorIndicator");

    QWidget progressHost;
    const ui::S_BUILT_DIALOG progress = Build(progressHost, 142);
    auto* bar = qobject_cast<QProgressBar*>(widgetOf(progress, 1091));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_NE(dynamic_cast<ui::CStaticFrameControl*>(widgetOf(progress, 1094)), nullptr);

    QWidget pageHost;
    const ui::S_BUILT_DIALOG page = Build(pageHost, 140);
    auto* report = qobject_cast<QTextEdit*>(widgetOf(page, 1096));
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isReadOnly());
    EXPECT_NE(dynamic_cast<ui::CRadioButtonControl*>(widgetOf(page, 1089)), nullptr);

    QWidget mainHost;
    const ui::S_BUILT_DIALOG main = Build(mainHost, 102);
    auto* tabs = dynamic_cast<ui::CTabControl*>(widgetOf(main, 1001));
    ASSERT_NE(tabs, nullptr);
    // isHidden reads the widget's own flag. The host is never shown here, so isVisible would be
    // false for both controls and could not tell them apart.
    EXPECT_TRUE(widgetOf(main, 1051)->isHidden());
    EXPECT_FALSE(widgetOf(main, 1000)->isHidden());
    // The closed list is one line high; the template's height is the dropped list's.
    auto* combo = qobject_cast<QComboBox*>(widgetOf(main, 1000));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->height(), combo->sizeHint().height());
    // The display area lies inside the tab control, under its tab strip.
    const QRect display = tabs->DisplayRect();
    EXPECT_TRUE(tabs->geometry().contains(display));
    // The strip's last row is top + height - 1, so the display area may start on the very next
    // row. A tab control at 10 with a strip 24 high fills rows 10 to 33, and the display area must
    // start at 34 or lower.
    EXPECT_GT(display.top(), tabs->geometry().top() + tabs->TabBar()->sizeHint().height() - 1);

    QWidget aboutHost;
    const ui::S_BUILT_DIALOG about = Build(aboutHost, 100);
    auto* ok = qobject_cast<QPushButton*>(widgetOf(about, 1));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
}

// Group boxes are drawn behind the controls they frame and do not take their clicks.
TEST(DialogBuilder, GroupBoxesLieUnderTheirControls) {
    QWidget host;
    const ui::S_BUILT_DIALOG built = Build(host, 138);
    for (const auto& control : built.controls) {
        // The centre of a group box may well belong to a control it frames, so asking there would
        // say nothing about the order.
        if (control.source->kind == ControlKind::GroupBox) {
            continue;
        }
        // childAt returns the topmost child at a point. If a group box were stacked above the
        // control, it would be returned here instead and would also receive the mouse clicks.
        const QPoint centre = ui::DialogGeometry(*control.widget, host).center();
        EXPECT_EQ(host.childAt(centre), control.widget)
            << control.source->id << " is covered by "
            << host.childAt(centre)->metaObject()->className();
    }
}

TEST(DialogBuilder, CustomControlClassesComeFromTheirFactory) {
    // The struct has no Q_OBJECT macro, so qobject_cast could not tell it from a plain QWidget;
    // the check below needs dynamic_cast.
    struct CIndicator : QWidget {
        using QWidget::QWidget;
    };
    ASSERT_TRUE(ui::RegisterCustomControlClass(
        "CErrorIndicator", [](QWidget* parent) { return new CIndicator(parent); }));
    EXPECT_TRUE(ui::RegisterCustomControlClass("CErrorIndicator", nullptr));  // first one stays
    EXPECT_TRUE(ui::IsCustomControlClassRegistered("CErrorIndicator"));
    {
        // The inner scope ends the host, and with it the indicator it owns, before the class is
        // unregistered.
        QWidget host;
        const ui::S_BUILT_DIALOG built = Build(host, 139);
        const auto& control = built.controls[2];
        // The index relies on the order of controls in the template. This assertion stops the test
        // with a clear message if that order changes, before the type check can mislead.
        ASSERT_EQ(control.source->id, 1022);
        // Finding a CIndicator also proves that the second registration, with a null factory, left
        // the first in place although it returned true.
        EXPECT_NE(dynamic_cast<CIndicator*>(control.widget), nullptr);
        EXPECT_TRUE(host.isAncestorOf(control.widget));
    }
    // Leaves the shared registry as it was found, so that tests which expect a placeholder for
    // this class still get one.
    ui::UnregisterCustomControlClass("CErrorIndicator");
    EXPECT_FALSE(ui::IsCustomControlClassRegistered("CErrorIndicator"));

    // A factory in the build options comes first.
    QWidget host;
    ui::S_BUILD_OPTIONS options;
    // The factory answers nullptr for class names it does not make. QCheckBox serves merely as a
    // type that is easy to recognise afterwards.
    options.customFactory = [](std::string_view className, QWidget* parent) -> QWidget* {
        return className == "CErrorIndicator" ? new QCheckBox(parent) : nullptr;
    };
    const ui::S_BUILT_DIALOG built =
        ui::BuildDialogControls(host, *FindDialogTemplate(139), options);
    EXPECT_NE(qobject_cast<QCheckBox*>(built.controls[2].widget), nullptr);
}

TEST(DialogBuilder, JapaneseTemplatesGetJapaneseTexts) {
    QWidget host;
    const ui::S_BUILT_DIALOG built = Build(host, 138, platform::UiLanguage::Japanese);
    auto* quiet = qobject_cast<QAbstractButton*>(built.controls[3].widget);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->text(), QString::fromUtf8("静音モード"));
}

TEST(ToolTips, LongTextsWrapAtTheMaximumWidth) {
    const QFont font = QToolTip::font();
    const QString shortText = QStringLiteral("Checks entire disc.");
    // A text that already fits comes back unchanged, without a break.
    EXPECT_EQ(ui::WrapToolTipText(shortText, font, 300), shortText);
    const QString longText = QStringLiteral(
        "The max write speed using supported disc will be BD-R (SL):16x, BD-R (SL):14x. "
        "The number of the sectors and Error Indicater will be cleared.");
    // A maximum width of -1 means no limit, so even the long text stays on one line.
    EXPECT_EQ(ui::WrapToolTipText(longText, font, -1), longText);
    // Both widths are narrower than the text. A wrap may drop the blank at which it breaks, so the
    // comparison below removes breaks and blanks from both sides and compares what remains.
    for (const int width : {120, 300}) {
        const QString wrapped = ui::WrapToolTipText(longText, font, width);
        const QStringList lines = wrapped.split(QLatin1Char('\n'));
        EXPECT_GT(lines.size(), 1);
        for (const QString& line : lines) {
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), width) << line.toStdString();
        }
        // Nothing but the breaks is lost.
        EXPECT_EQ(QString(wrapped).replace(QLatin1Char('\n'), QString()).remove(' '),
                  QString(longText).remove(' '));
    }
    // Japanese has no blanks to break at.
    const QString japanese = QString::fromUtf8(
        "ディスクや温度の状態により、ドライブが読み込み・書き込み速度を制限しています。");
    // The wrap has to break between characters here. If it broke only at blanks, the whole
    // sentence would stay one line and exceed 100 pixels.
    for (const QString& line : ui::WrapToolTipText(japanese, font, 100).split('\n')) {
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), 100);
    }
}

}  // namespace

namespace {

// Top row, in the host's coordinates, of the first pixel of widget that differs from its
// background (the top-left pixel inside its frame); -1 when there is none.
int FirstInkRow(QWidget& widget, int frame) {
    // Rows of the picture are used as rows of the widget, which holds at a device pixel ratio of
    // 1.
    const QImage picture = widget.grab().toImage();
    // The sample is taken one pixel inside the frame and must not fall on text, or the search
    // would look for the first pixel that is not ink.
    const QRgb background = picture.pixel(frame + 1, frame + 1);
    // Scanning row by row makes the first hit the topmost one. With a frame of 2 and a height of
    // 20, rows 2 to 17 are searched, so the border never counts as ink.
    for (int y = frame; y < picture.height() - frame; ++y) {
        for (int x = frame; x < picture.width() - frame; ++x) {
            if (picture.pixel(x, y) != background) {
                // y() is relative to the parent, so the result is in host coordinates only for a
                // direct child of the host.
                return widget.y() + y;
            }
        }
    }
    return -1;
}

// Template 139 puts the value edit 1046 a dialog unit below its label 1069: the value's text
// shares the label's line, since a one-line edit draws its text at its top.
TEST(DialogBuilder, OneLineEditTextSharesItsLabelsLine) {
    QWidget host;
    const ui::S_BUILT_DIALOG built = Build(host, 139);
    // The lookup relies on the builder naming each of these widgets "control" followed by its id.
    QLabel* label = host.findChild<QLabel*>(QStringLiteral("control1069"));
    QLineEdit* value = host.findChild<QLineEdit*>(QStringLiteral("control1046"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(value, nullptr);
    // Both get the same digits, so a difference in the first ink row comes from the position and
    // not from the shape of the letters.
    label->setText(QStringLiteral("1232"));
    value->setText(QStringLiteral("1232"));
    // Showing the host and running the pending events lets styles and geometry settle before the
    // widgets are grabbed.
    host.show();
    QApplication::processEvents();
    const int labelInk = FirstInkRow(*label, 0);
    // A framed edit needs its border skipped, or the border itself would be found as the first
    // ink.
    const int valueInk = FirstInkRow(*value, value->hasFrame() ? 2 : 0);
    // Without these checks two empty pictures would both give -1, and their difference of 0 would
    // pass as a perfect match.
    ASSERT_GE(labelInk, 0);
    ASSERT_GE(valueInk, 0);
    // The tolerance covers the one dialog unit between the two controls plus rounding. With a font
    // height of 16 that unit is 16 / 8 = 2 pixels.
    EXPECT_LE(std::abs(valueInk - labelInk), 3)
        << "label ink at " << labelInk << ", value at " << valueInk;
}

}  // namespace
