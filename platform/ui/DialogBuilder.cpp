// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogBuilder.h"

#include "platform/ui/DialogAccessibility.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QTabBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace ui {

using resources::ControlKind;
using resources::S_DIALOG_CONTROL;

CCustomControlPlaceholder::CCustomControlPlaceholder(QString className, QWidget* parent)
    : QWidget(parent), m_className(std::move(className)) {}

CStaticFrameControl::CStaticFrameControl(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
}

void CStaticFrameControl::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (m_paintHandler) {
        QPainter painter(this);
        m_paintHandler(painter);
    }
}

namespace {

// Draws the box of the frames given SetPlainBoxFrame: the frame's own painting, then its four
// sides filled on top, in the highlight colour while the frame has the focus. A stroked line of
// one pixel falls between device pixels at a fractional scale (125 %), where the styles' panel
// frames lose whole sides.
class CPlainBoxPainter final : public QObject {
public:
    static CPlainBoxPainter& Instance() {
        static CPlainBoxPainter painter;
        return painter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* frame = qobject_cast<QFrame*>(watched);
        if (frame == nullptr) {
            return false;
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            frame->update();  // the box shows where the focus is
            return false;
        }
        if (event->type() != QEvent::Paint) {
            return false;
        }
        static_cast<QObject*>(frame)->event(event);  // the frame's own painting, filters aside
        QPainter painter(frame);
        const QColor color =
            frame->palette().color(frame->hasFocus() ? QPalette::Highlight : QPalette::Dark);
        const QRectF box = frame->rect();
        painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1.0), color);
        painter.fillRect(QRectF(box.left(), box.bottom() - 1.0, box.width(), 1.0), color);
        painter.fillRect(QRectF(box.left(), box.top(), 1.0, box.height()), color);
        painter.fillRect(QRectF(box.right() - 1.0, box.top(), 1.0, box.height()), color);
        return true;
    }
};

}  // namespace

void SetPlainBoxFrame(QFrame& frame) {
    // The frame keeps its one-pixel frame width, so its contents stay inside the box.
    frame.setFrameStyle(QFrame::Box | QFrame::Plain);
    frame.setLineWidth(1);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Dark));
    frame.setPalette(palette);
    frame.installEventFilter(&CPlainBoxPainter::Instance());
}

QRect CGroupBoxControl::TitleRect() const {
    if (title().isEmpty()) {
        return {};
    }
    const QFontMetrics metrics = fontMetrics();
    // As far in as the platform's group boxes set their titles: about one average character,
    // with a little space on either side of the text.
    const int inset = metrics.averageCharWidth();
    const int gap = std::max(2, metrics.averageCharWidth() / 3);
    QString text = title();
    const int textWidth = metrics.horizontalAdvance(text.remove(u'&'));
    return {inset, 0, std::min(width() - inset, textWidth + 2 * gap), metrics.height()};
}

QRect CGroupBoxControl::FrameRect() const {
    const int top = title().isEmpty() ? 0 : fontMetrics().height() / 2;
    return rect().adjusted(0, top, 0, 0);
}

void CGroupBoxControl::paintEvent(QPaintEvent* event) {
    static_cast<void>(event);
    QPainter painter(this);
    // An etched line, as the platform draws it (the styles' own group box frames keep clear
    // of the title instead).
    qDrawShadeRect(&painter, FrameRect(), palette(), true, 1, 0);
    const QRect titleRect = TitleRect();
    if (titleRect.isEmpty()) {
        return;
    }
    // The title covers the frame line behind it.
    painter.fillRect(titleRect, palette().color(QPalette::Window));
    style()->drawItemText(&painter, titleRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), title(), QPalette::WindowText);
}

CRadioButtonControl::CRadioButtonControl(const QString& text, int group, QWidget* dialog)
    : QRadioButton(text, dialog), m_nGroup(group), m_pDialog(dialog) {
    // Exclusivity is ours: Qt's would also act on setChecked and refuse to untick.
    setAutoExclusive(false);
}

void CRadioButtonControl::nextCheckState() {
    // The group's buttons may sit in a group box: all of the dialog's are looked at.
    if (m_pDialog) {
        for (auto* other : m_pDialog->findChildren<CRadioButtonControl*>()) {
            if (other != this && other->m_nGroup == m_nGroup) {
                other->setChecked(false);
            }
        }
    }
    setChecked(true);
}

CValueEditControl::CValueEditControl(const QString& text, Qt::Alignment alignment, QWidget* parent)
    : QLineEdit(text, parent) {
    setReadOnly(true);
    setFrame(false);
    // A one-line edit draws its text at the top of its box, so a value shares the line of the
    // label beside it.
    setAlignment(alignment | Qt::AlignTop);
    // Drawn like static text, on what lies behind it.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    // The caret rests at the start: a screen reader reads the line from the caret, and one at
    // the end loses the value's last character.
    setCursorPosition(0);
    DescribeValueEdit(*this);
}

void CValueEditControl::SetValueText(const QString& text) {
    if (text == this->text()) {
        return;
    }
    const bool bAllSelected = hasSelectedText() && selectedText() == this->text();
    const int cursor = cursorPosition();
    setText(text);
    if (bAllSelected) {
        selectAll();
    } else {
        setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
    }
}

void CValueEditControl::focusInEvent(QFocusEvent* event) {
    // The Tab key would select the whole text, and every new value would then unselect it.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
        event->reason() == Qt::ShortcutFocusReason) {
        QFocusEvent unselected(event->type(), Qt::OtherFocusReason);
        QLineEdit::focusInEvent(&unselected);
        return;
    }
    QLineEdit::focusInEvent(event);
}

void CValueEditControl::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (hasFocus()) {
        // Without a frame or a caret a read-only value would not show that it has the focus.
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

CTabControl::CTabControl(QWidget* parent)
    : QWidget(parent), m_pTabBar(new QTabBar(this)), m_pPane(new QFrame(this)) {
    m_pTabBar->setExpanding(false);
    m_pTabBar->setElideMode(Qt::ElideNone);
    m_pTabBar->setUsesScrollButtons(true);
    m_pTabBar->setDrawBase(false);
    m_pTabBar->setFocusPolicy(Qt::StrongFocus);
    SetPlainBoxFrame(*m_pPane);
    m_pPane->lower();
    DescribeTabBar(*m_pTabBar);
    // The first tab added and the last one removed change the current tab.
    QObject::connect(m_pTabBar, &QTabBar::currentChanged, this, [this](int index) {
        LayOut();
        NotifyTabSelection(*m_pTabBar, m_nCurrentTab, index);
        m_nCurrentTab = index;
    });
}

int CTabControl::TabStripHeight() const {
    return m_pTabBar->sizeHint().height();
}

QRect CTabControl::DisplayRect() const {
    // Inside the pane's frame, with the small margin the imitated tab control leaves.
    const int strip = TabStripHeight();
    const int inset = m_pPane->frameWidth() + 2;
    const QRect pane(0, strip, width(), std::max(0, height() - strip));
    return pane.adjusted(inset, inset, -inset, -inset).translated(pos());
}

void CTabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void CTabControl::LayOut() {
    const int strip = TabStripHeight();
    m_pTabBar->setGeometry(0, 0, width(), strip);
    // The pane starts one pixel under the strip's bottom edge so the current tab joins it;
    // without tabs nothing joins it and its top border stays in view.
    const int overlap = m_pTabBar->count() > 0 ? 1 : 0;
    m_pPane->setGeometry(0, strip - overlap, width(), std::max(0, height() - strip + overlap));
}

namespace {

std::map<std::string, CustomControlFactory, std::less<>>& CustomClasses() {
    static std::map<std::string, CustomControlFactory, std::less<>> classes;
    return classes;
}

QWidget* CreateCustomControl(const S_DIALOG_CONTROL& control, const S_BUILD_OPTIONS& options,
                             QWidget* parent) {
    if (options.customFactory) {
        if (QWidget* widget = options.customFactory(control.className, parent)) {
            return widget;
        }
    }
    const auto& classes = CustomClasses();
    if (const auto found = classes.find(control.className); found != classes.end()) {
        if (QWidget* widget = found->second(parent)) {
            return widget;
        }
    }
    return new CCustomControlPlaceholder(ToQString(control.className), parent);
}

QLabel* CreateStatic(const QString& text, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignTop);
    DescribeStaticText(*label);
    return label;
}

QWidget* CreateControl(const S_DIALOG_CONTROL& control, int group, const QString& text,
                       const QRect& rect, const S_BUILD_OPTIONS& options, QWidget& host) {
    switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, &host);
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::DefPushButton);
            return button;
        }
        case ControlKind::AutoCheckBox: {
            auto* check = new QCheckBox(text, &host);
            DescribeCheckBox(*check);
            return check;
        }
        case ControlKind::AutoRadioButton: {
            auto* radio = new CRadioButtonControl(text, group, &host);
            DescribeRadioButton(*radio);
            return radio;
        }
        case ControlKind::GroupBox:
            return new CGroupBoxControl(text, &host);
        case ControlKind::StaticLeft:
            return CreateStatic(text, Qt::AlignLeft, &host);
        case ControlKind::StaticRight:
            return CreateStatic(text, Qt::AlignRight, &host);
        case ControlKind::StaticCenter:
            return CreateStatic(text, Qt::AlignHCenter, &host);
        case ControlKind::StaticFrame: {
            auto* frame = new CStaticFrameControl(&host);
            DescribePicture(*frame);
            return frame;
        }
        case ControlKind::ComboDropDownList: {
            auto* combo = new QComboBox(&host);
            combo->setEditable(false);
            // The template's height is the dropped list's; like the imitated dialog manager's newer
            // controls, show at least 30 entries before scrolling.
            const int itemHeight = combo->fontMetrics().height() + 2;
            combo->setMaxVisibleItems(std::max(30, rect.height() / std::max(1, itemHeight)));
            return combo;
        }
        case ControlKind::TabControl:
            return new CTabControl(&host);
        case ControlKind::Edit: {
            const Qt::Alignment alignment =
                (control.style & resources::kControlRight) != 0 ? Qt::AlignRight : Qt::AlignLeft;
            if ((control.style & resources::kControlReadOnly) != 0) {
                auto* value = new CValueEditControl(text, alignment, &host);
                value->setFrame((control.style & resources::kControlNoBorder) == 0);
                return value;
            }
            auto* edit = new QLineEdit(text, &host);
            edit->setFrame((control.style & resources::kControlNoBorder) == 0);
            edit->setAlignment(alignment | Qt::AlignTop);
            return edit;
        }
        case ControlKind::ProgressBar: {
            auto* progress = new QProgressBar(&host);
            progress->setRange(0, 100);
            progress->setValue(0);
            progress->setTextVisible(false);
            return progress;
        }
        case ControlKind::RichEdit: {
            auto* edit = new QTextEdit(&host);
            edit->setReadOnly(true);
            // A caret the keyboard moves: it shows where the focus is, and a screen reader reads
            // the report line by line as it moves.
            edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            edit->setAcceptRichText(false);
            edit->setUndoRedoEnabled(false);
            edit->setPlainText(text);
            SetPlainBoxFrame(*edit);
            return edit;
        }
        case ControlKind::Custom:
            return CreateCustomControl(control, options, &host);
        case ControlKind::Icon: {
            auto* label = new QLabel(&host);
            QPixmap picture =
                options.iconProvider ? options.iconProvider(control.iconId) : QPixmap();
            if (picture.isNull()) {
                picture = QApplication::windowIcon().pixmap(rect.size());
            }
            label->setPixmap(picture);
            label->setScaledContents(true);
            return label;
        }
    }
    return new QWidget(&host);
}

}  // namespace

bool RegisterCustomControlClass(std::string_view className, CustomControlFactory factory) {
    auto& classes = CustomClasses();
    if (classes.find(className) == classes.end()) {
        classes.emplace(std::string(className), std::move(factory));
    }
    return true;
}

bool IsCustomControlClassRegistered(std::string_view className) {
    const auto& classes = CustomClasses();
    return classes.find(className) != classes.end();
}

void UnregisterCustomControlClass(std::string_view className) {
    auto& classes = CustomClasses();
    if (const auto found = classes.find(className); found != classes.end()) {
        classes.erase(found);
    }
}

QFont DialogFont(const resources::S_DIALOG_TEMPLATE& dialog) {
    QFont font = QApplication::font();
    const QString family = ToQString(dialog.fontName);
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        font.setFamily(family);
    }
    font.setPointSize(dialog.fontPointSize);
    return font;
}

S_DIALOG_BASE_UNITS ComputeBaseUnits(const QFont& font) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(kLetters) / static_cast<double>(kLetters.size()),
            metrics.height()};
}

namespace {

// Where the style starts the text of a check box or radio button.
template <class TButton>
int ButtonTextStart(QStyle::SubElement contents) {
    TButton button;
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = QRect(0, 0, 200, 20);
    return button.style()->subElementRect(contents, &option, &button).left();
}

// Pixels a control needs besides its text on one line; nullopt for controls whose text may
// wrap or does not need to fit.
std::optional<double> TextOverhead(const S_DIALOG_CONTROL& control,
                                   const S_DIALOG_BASE_UNITS& base) {
    switch (control.kind) {
        case ControlKind::AutoCheckBox:
            return ButtonTextStart<QCheckBox>(QStyle::SE_CheckBoxContents);
        case ControlKind::AutoRadioButton:
            return ButtonTextStart<QRadioButton>(QStyle::SE_RadioButtonContents);
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            return 2.0 * QApplication::style()->pixelMetric(QStyle::PM_ButtonMargin) + 4.0;
        case ControlKind::StaticLeft:
        case ControlKind::StaticRight:
        case ControlKind::StaticCenter:
            // Only labels one line high; taller ones wrap.
            if (control.rect.cy * base.y / 8.0 < 2.0 * base.y) {
                return 0.0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

S_DIALOG_BASE_UNITS ComputeDialogBaseUnits(const resources::S_DIALOG_TEMPLATE& dialog,
                                           const QFont& font, platform::UiLanguage language) {
    // Every template of one font gets the same units: measure once per font.
    static std::map<QString, S_DIALOG_BASE_UNITS> cache;
    const QString key =
        font.key() + QStringLiteral("|") +
        QString::fromUtf8(dialog.fontName.data(), static_cast<qsizetype>(dialog.fontName.size())) +
        QStringLiteral("|%1|%2").arg(dialog.fontPointSize).arg(static_cast<int>(language));
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    const S_DIALOG_BASE_UNITS base = ComputeBaseUnits(font);
    const QFontMetricsF metrics(font);
    double x = base.x;
    for (const auto& other : resources::GetDialogTemplates()) {
        if (other.fontName != dialog.fontName || other.fontPointSize != dialog.fontPointSize) {
            continue;
        }
        for (const S_DIALOG_CONTROL& control : other.controls) {
            const std::optional<double> overhead = TextOverhead(control, base);
            if (!overhead || control.rect.cx <= 0) {
                continue;
            }
            // Drawing may use the hinted whole-pixel advances, which add up to more.
            const QString text = ToQString(ControlText(control, language));
            const double needed = std::max<double>(metrics.horizontalAdvance(text),
                                                   QFontMetrics(font).horizontalAdvance(text)) +
                                  *overhead;
            x = std::max(x, std::ceil(needed) * 4.0 / control.rect.cx);
        }
    }
    const S_DIALOG_BASE_UNITS units{std::min(x, base.x * 1.25), base.y};
    cache.emplace(key, units);
    return units;
}

QRect DialogRectToQRect(const resources::S_DIALOG_RECT& rect, const S_DIALOG_BASE_UNITS& base) {
    const S_PIXEL_RECT pixels = DialogRectToPixels(rect, base);
    return {pixels.x, pixels.y, pixels.width, pixels.height};
}

QRect DialogGeometry(const QWidget& widget, const QWidget& host) {
    return {widget.mapTo(&host, QPoint(0, 0)), widget.size()};
}

S_BUILT_DIALOG BuildDialogControls(QWidget& host, const resources::S_DIALOG_TEMPLATE& dialog,
                                   const S_BUILD_OPTIONS& options) {
    S_BUILT_DIALOG built;
    built.dialog = &dialog;
    built.language = options.language;
    built.host = &host;
    built.font = DialogFont(dialog);
    built.baseUnits = ComputeDialogBaseUnits(dialog, built.font, options.language);

    host.setFont(built.font);
    host.resize(DialogUnitsToPixelsX(dialog.cx, built.baseUnits),
                DialogUnitsToPixelsY(dialog.cy, built.baseUnits));
    // Dialogs and their static controls are drawn on the button face.
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    host.setPalette(palette);
    host.setAutoFillBackground(true);

    const std::vector<int> groups = ComputeControlGroups(dialog);
    built.controls.reserve(dialog.controls.size());
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const S_DIALOG_CONTROL& control = dialog.controls[i];
        const QRect rect = DialogRectToQRect(control.rect, built.baseUnits);
        QWidget* widget =
            CreateControl(control, groups[i], ToQString(ControlText(control, options.language)),
                          rect, options, host);
        widget->setGeometry(rect);
        if (control.kind == ControlKind::ComboDropDownList) {
            // The closed box is one line high.
            widget->resize(rect.width(), widget->sizeHint().height());
        }
        if (control.id > 0) {
            widget->setObjectName(QStringLiteral("control%1").arg(control.id));
        }
        widget->setProperty("controlId", control.id);
        widget->setEnabled((control.style & resources::kControlDisabled) == 0);
        widget->setVisible((control.style & resources::kControlHidden) == 0);
        built.controls.push_back({&control, groups[i], widget});
    }
    // Where the widening above stopped at its limit, a one-line text that still does not fit
    // takes the room right of its control (template texts leave some), up to the host's edge.
    for (const S_BUILT_CONTROL& control : built.controls) {
        const std::optional<double> overhead = TextOverhead(*control.source, built.baseUnits);
        if (!overhead) {
            continue;
        }
        QWidget* widget = control.widget;
        const QString text = ToQString(ControlText(*control.source, options.language));
        // What the style leaves around the text of this very control.
        double used = *overhead;
        if (auto* button = dynamic_cast<QAbstractButton*>(widget);
            button != nullptr && dynamic_cast<QPushButton*>(widget) == nullptr) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool bRadio = dynamic_cast<QRadioButton*>(widget) != nullptr;
            used = widget->width() - button->style()
                                         ->subElementRect(bRadio ? QStyle::SE_RadioButtonContents
                                                                 : QStyle::SE_CheckBoxContents,
                                                          &option, button)
                                         .width();
        }
        const int needed = static_cast<int>(
            std::ceil(std::max<double>(QFontMetricsF(widget->font()).horizontalAdvance(text),
                                       widget->fontMetrics().horizontalAdvance(text)) +
                      used));
        if (needed > widget->width()) {
            widget->resize(std::min(needed, host.width() - widget->x()), widget->height());
        }
    }
    NameControlsByLabels(built);
    PlaceControlsInGroupBoxes(built);
    // Group boxes frame other controls and must not cover them.
    for (auto it = built.controls.rbegin(); it != built.controls.rend(); ++it) {
        if (it->source->kind == ControlKind::GroupBox) {
            it->widget->lower();
        }
    }
    return built;
}

}  // namespace ui
