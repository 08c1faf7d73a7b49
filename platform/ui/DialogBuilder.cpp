#include "platform/ui/DialogBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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

CRadioButtonControl::CRadioButtonControl(const QString& text, int group, QWidget* parent)
    : QRadioButton(text, parent), m_nGroup(group) {
    // Exclusivity is ours: Qt's would also act on setChecked and refuse to untick.
    setAutoExclusive(false);
}

void CRadioButtonControl::nextCheckState() {
    if (QWidget* parent = parentWidget()) {
        for (QObject* child : parent->children()) {
            auto* other = dynamic_cast<CRadioButtonControl*>(child);
            if (other != nullptr && other != this && other->m_nGroup == m_nGroup) {
                other->setChecked(false);
            }
        }
    }
    setChecked(true);
}

CTabControl::CTabControl(QWidget* parent)
    : QWidget(parent), m_pTabBar(new QTabBar(this)), m_pPane(new QFrame(this)) {
    m_pTabBar->setExpanding(false);
    m_pTabBar->setElideMode(Qt::ElideNone);
    m_pTabBar->setUsesScrollButtons(true);
    m_pTabBar->setDrawBase(false);
    m_pTabBar->setFocusPolicy(Qt::StrongFocus);
    m_pPane->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_pPane->lower();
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
    const int strip = TabStripHeight();
    m_pTabBar->setGeometry(0, 0, width(), strip);
    // The pane starts one pixel under the strip's bottom edge so the current tab joins it.
    m_pPane->setGeometry(0, strip - 1, width(), std::max(0, height() - strip + 1));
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
        case ControlKind::AutoCheckBox:
            return new QCheckBox(text, &host);
        case ControlKind::AutoRadioButton:
            return new CRadioButtonControl(text, group, &host);
        case ControlKind::GroupBox:
            return new QGroupBox(text, &host);
        case ControlKind::StaticLeft:
            return CreateStatic(text, Qt::AlignLeft, &host);
        case ControlKind::StaticRight:
            return CreateStatic(text, Qt::AlignRight, &host);
        case ControlKind::StaticCenter:
            return CreateStatic(text, Qt::AlignHCenter, &host);
        case ControlKind::StaticFrame:
            return new CStaticFrameControl(&host);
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
            auto* edit = new QLineEdit(text, &host);
            edit->setReadOnly((control.style & resources::kControlReadOnly) != 0);
            edit->setFrame((control.style & resources::kControlNoBorder) == 0);
            edit->setAlignment(
                ((control.style & resources::kControlRight) != 0 ? Qt::AlignRight : Qt::AlignLeft) |
                Qt::AlignVCenter);
            if (edit->isReadOnly()) {
                // Read-only edits are drawn like static text, on what lies behind them.
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Base, Qt::transparent);
                edit->setPalette(palette);
            }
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
            edit->setAcceptRichText(false);
            edit->setUndoRedoEnabled(false);
            edit->setPlainText(text);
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
    return {metrics.horizontalAdvance(kLetters) / kLetters.size(), metrics.height()};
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
            const double needed =
                metrics.horizontalAdvance(ToQString(ControlText(control, language))) + *overhead;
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
    // Group boxes frame other controls and must not cover them.
    for (auto it = built.controls.rbegin(); it != built.controls.rend(); ++it) {
        if (it->source->kind == ControlKind::GroupBox) {
            it->widget->lower();
        }
    }
    return built;
}

}  // namespace ui
