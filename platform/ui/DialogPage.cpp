// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogPage.h"

#include "platform/ui/DialogAccessibility.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ToolTips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVariant>

#include <algorithm>
#include <mutex>

namespace ui {

using resources::ControlKind;

// Runs a dialog page through its life: the constructor looks up the template, Build makes the
// widgets once, for Create as a child page or for DoModal as a window, and OnInitDialog then fills
// them in. Clicks travel from the controls through HandleCommand to OnCommand, with OnOK and
// OnCancel as fallbacks. m_bInitialized holds back the position and colour hooks until
// OnInitDialog has returned. Posters reach the page through this shared, mutex-guarded pointer,
// which can outlive the page and is null once the page is being destroyed.
struct CMessagePoster::S_TARGET {
    std::mutex mutex;
    CDialogPage* page = nullptr;
};

namespace {

const QEvent::Type kUserMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CUserMessageEvent final : public QEvent {
public:
    CUserMessageEvent(int message, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(kUserMessageEvent), m_nMessage(message), m_nWParam(wParam), m_nLParam(lParam) {}
    int m_nMessage;
    std::intptr_t m_nWParam;
    std::intptr_t m_nLParam;
};

// Controls whose text colour the page chooses (the dialog manager's static colour request).
bool TakesStaticColor(ControlKind kind) {
    switch (kind) {
        case ControlKind::StaticLeft:
        case ControlKind::StaticRight:
        case ControlKind::StaticCenter:
        case ControlKind::GroupBox:
        case ControlKind::AutoCheckBox:
        case ControlKind::AutoRadioButton:
        case ControlKind::Edit:
            return true;
        default:
            return false;
    }
}

// Names the property that keeps a control's palette from before the page coloured it;
// ApplyControlColor starts from it each time.
const char* const kDefaultPaletteProperty = "halvernDefaultPalette";

}  // namespace

bool CMessagePoster::Post(int message, std::intptr_t wParam, std::intptr_t lParam) const {
    if (!m_pTarget) {
        return false;
    }
    // Held across postEvent: the destructor takes the same lock to clear page, so the page cannot
    // go away between the null check and the queueing.
    const std::lock_guard lock(m_pTarget->mutex);
    if (m_pTarget->page == nullptr) {
        return false;
    }
    // The event queue takes ownership of the event; event() unpacks it later on the page's own
    // thread.
    QCoreApplication::postEvent(m_pTarget->page, new CUserMessageEvent(message, wParam, lParam));
    return true;
}

// An unknown template id is not an error here: m_pTemplate stays null, and Build, Create and
// DoModal then fail.
CDialogPage::CDialogPage(int templateId, std::optional<platform::UiLanguage> language)
    : m_nTemplateId(templateId),
      m_pTemplate(resources::FindDialogTemplate(templateId)),
      m_language(language.value_or(platform::CurrentUiLanguage())),
      m_pPosterTarget(std::make_shared<CMessagePoster::S_TARGET>()) {
    m_pPosterTarget->page = this;
    m_buildOptions.language = m_language;
    DescribeDialogHost(
        *this, m_pTemplate != nullptr && (m_pTemplate->style & resources::kDialogAppWindow) != 0);
}

// Posters are cut off first, so no new message can be queued while the page comes apart. Timers
// and controls follow while the other members still exist.
CDialogPage::~CDialogPage() {
    {
        const std::lock_guard lock(m_pPosterTarget->mutex);
        m_pPosterTarget->page = nullptr;
    }
    m_timers.clear();
    m_pControls.reset();
}

bool CDialogPage::Build() {
    if (m_pTemplate == nullptr || m_pControls != nullptr) {
        return false;
    }
    // m_language wins over a language set in the options since construction.
    m_buildOptions.language = m_language;
    m_pControls = std::make_unique<CQtDialogControls>(
        BuildDialogControls(*this, *m_pTemplate, m_buildOptions));
    m_pControls->SetCommandHandler(
        [this](int id, int notification) { HandleCommand(id, notification); });
    for (const S_BUILT_CONTROL& control : m_pControls->Built().controls) {
        HookControl(control);
    }
    return true;
}

// Runs for each control after Build and again for a replaced one. The palette must be saved before
// any page colour is applied, or that colour would become the default to return to.
void CDialogPage::HookControl(const S_BUILT_CONTROL& control) {
    const int id = control.source->id;
    if (TakesStaticColor(control.source->kind)) {
        control.widget->setProperty(kDefaultPaletteProperty,
                                    QVariant::fromValue(control.widget->palette()));
        control.widget->installEventFilter(this);
    }
    if (auto* frame = dynamic_cast<CStaticFrameControl*>(control.widget)) {
        frame->SetPaintHandler([this, id](QPainter& painter) { OnPaintControl(id, painter); });
    }
}

bool CDialogPage::ReplaceControl(int id, QWidget* widget) {
    if (m_pControls == nullptr || !m_pControls->ReplaceControl(id, widget)) {
        return false;
    }
    for (const S_BUILT_CONTROL& control : m_pControls->Built().controls) {
        if (control.source->id == id) {
            HookControl(control);
        }
    }
    // The new widget was not created in template order, so its place in the tab chain has to be
    // set again.
    ApplyTemplateTabOrder();
    return true;
}

// Links each control that takes Tab to the previous such control; the others are skipped, so they
// do not break the chain.
void CDialogPage::ApplyTemplateTabOrder() {
    QWidget* previous = nullptr;
    for (const S_BUILT_CONTROL& control : m_pControls->Built().controls) {
        if ((control.widget->focusPolicy() & Qt::TabFocus) == 0) {
            continue;
        }
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, control.widget);
        }
        previous = control.widget;
    }
}

bool CDialogPage::Create(QWidget* parent) {
    if (m_pTemplate == nullptr || IsBuilt()) {
        return false;
    }
    setParent(parent, Qt::Widget);
    if (!Build()) {
        return false;
    }
    move(0, 0);
    setVisible(false);  // page templates are not visible at creation
    // Runs before m_bInitialized is set, so moves and resizes made while filling in the page do
    // not reach OnWindowPosChanged.
    OnInitDialog();
    m_bInitialized = true;
    return true;
}

// Blocks until EndDialog and returns its result, or -1 when the page cannot run modally. A built
// window can be run again; its controls keep their state, because OnInitDialog runs only the first
// time.
int CDialogPage::DoModal(QWidget* owner) {
    if (m_pTemplate == nullptr || m_bModal) {
        return -1;
    }
    if (!IsBuilt()) {
        const Qt::WindowFlags flags = (owner != nullptr ? Qt::Dialog : Qt::Window) |
                                      Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        setParent(owner, flags);
        if (!Build()) {
            return -1;
        }
        setFixedSize(size());
        setWindowTitle(ToQString(DialogCaption(*m_pTemplate, m_language)));
    } else if (!isWindow()) {
        return -1;  // a child page cannot run modally
    }
    setWindowModality(Qt::ApplicationModal);
    // Set before OnInitDialog, because EndDialog is ignored outside a modal run. A page that ends
    // itself there is never shown. The result starts as IDCANCEL in case the loop stops without
    // EndDialog.
    m_bModal = true;
    m_bEnded = false;
    m_nResult = IDCANCEL;
    if (!m_bInitialized) {
        OnInitDialog();
        m_bInitialized = true;
    }
    if (!m_bEnded) {
        if (owner != nullptr) {
            // Centres the page on the owner's window: an owner spanning x 100 to 499 has centre
            // 299, a page 200 wide has centre 99, so the page goes to x 200.
            move(owner->window()->geometry().center() - rect().center());
        }
        show();
        QEventLoop loop;
        m_pModalLoop = &loop;
        // Showing can already have led to EndDialog. A quit before exec would be lost, so the loop
        // must not be entered then.
        if (!m_bEnded) {
            loop.exec(QEventLoop::DialogExec);
        }
        // The loop is local to this block, so the pointer must not outlast it.
        m_pModalLoop = nullptr;
    }
    hide();
    m_bModal = false;
    return m_nResult;
}

// Records the result before stopping the loop; DoModal hides the window once the loop has
// returned. During OnInitDialog there is no loop yet and m_bEnded alone carries the request.
void CDialogPage::EndDialog(int result) {
    if (!m_bModal) {
        return;
    }
    m_nResult = result;
    m_bEnded = true;
    if (m_pModalLoop != nullptr) {
        m_pModalLoop->quit();
    }
}

const S_DIALOG_BASE_UNITS& CDialogPage::GetBaseUnits() const {
    // Static, so the returned reference stays valid. Before Build the units are zero and
    // MapDialogRect maps everything to zero.
    static const S_DIALOG_BASE_UNITS kNone;
    return m_pControls != nullptr ? m_pControls->Built().baseUnits : kNone;
}

QRect CDialogPage::MapDialogRect(const resources::S_DIALOG_RECT& rect) const {
    return DialogRectToQRect(rect, GetBaseUnits());
}

QWidget* CDialogPage::FindWidget(int id) const {
    return m_pControls != nullptr ? m_pControls->GetWidget(id) : nullptr;
}

// Gives a control the picture's size and makes room below it. If the picture grows from 40 to 100
// pixels, a rich edit below, 200 high with 15-pixel lines, moves down 60 and shrinks to 140, as
// that is at least two lines (30). A button below moves down 60 and the window grows by 60.
void CDialogPage::SizeControlToPicture(int id, const QSize& pictureSize) {
    if (m_pControls == nullptr) {
        return;
    }
    const auto& controls = m_pControls->Built().controls;
    const auto target = std::find_if(controls.begin(), controls.end(), [id](const auto& control) {
        return control.source->id == id;
    });
    if (id <= 0 || target == controls.end()) {
        return;
    }
    QWidget* picture = target->widget;
    const int growth = pictureSize.height() - picture->height();
    const int widening = pictureSize.width() - picture->width();
    // Kept in dialog units, so the test for what lies below uses template positions and is
    // unaffected by controls already moved.
    const int templateBottom = target->source->rect.y + target->source->rect.cy;
    picture->resize(pictureSize);
    int windowGrowth = 0;
    for (const S_BUILT_CONTROL& control : controls) {
        // A picture no taller than the control moves nothing; the control itself has still been
        // resized.
        if (growth <= 0 || &control == &*target || control.source->rect.y < templateBottom) {
            continue;
        }
        QWidget* below = control.widget;
        const int minimumRows = 2 * below->fontMetrics().height();
        if (control.source->kind == ControlKind::RichEdit &&
            below->height() - growth >= minimumRows) {
            below->setGeometry(below->x(), below->y() + growth, below->width(),
                               below->height() - growth);
        } else {
            below->move(below->x(), below->y() + growth);
            windowGrowth = growth;
        }
    }
    if (isWindow()) {
        const QSize grown(width() + std::max(0, widening), height() + windowGrowth);
        resize(grown);
        // Equal limits, as DoModal sets them, hold the resize above at the old size, so the fixed
        // size must move along.
        if (minimumSize() == maximumSize()) {
            setFixedSize(grown);
        }
    } else if (windowGrowth > 0) {
        resize(width(), height() + windowGrowth);
    }
}

// setGeometry can bring both a move and a resize event. They are muted so that one notification
// follows, sent even when rect changes nothing.
void CDialogPage::MoveWindow(const QRect& rect) {
    ++m_nPosHooksSuppressed;
    setGeometry(rect);
    --m_nPosHooksSuppressed;
    NotifyWindowPosChanged();
}

void CDialogPage::RedrawControl(int id) {
    if (QWidget* widget = FindWidget(id)) {
        widget->repaint();
    }
}

QColor CDialogPage::ButtonFaceColor() const {
    return palette().color(QPalette::Button);
}

void CDialogPage::SetTimer(int timerId, int milliseconds) {
    // A known id reuses its timer: the timeout is connected just once, and start restarts it with
    // the new interval.
    auto& timer = m_timers[timerId];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, this,
                         [this, timerId] { OnTimer(timerId); });
    }
    timer->start(std::max(0, milliseconds));
}

void CDialogPage::KillTimer(int timerId) {
    m_timers.erase(timerId);
}

bool CDialogPage::IsTimerActive(int timerId) const {
    const auto found = m_timers.find(timerId);
    return found != m_timers.end() && found->second->isActive();
}

int CDialogPage::GetTimerInterval(int timerId) const {
    // The active check comes first, so at() finds its entry; an unknown or stopped timer gives -1.
    return IsTimerActive(timerId) ? m_timers.at(timerId)->interval() : -1;
}

void CDialogPage::AddToolTip(int id, std::string_view text) {
    // Kept even when the control does not exist yet; a later SetToolTipMaxWidth tries again.
    m_toolTips[id] = std::string(text);
    ApplyToolTip(id);
}

void CDialogPage::SetToolTipMaxWidth(int pixels) {
    m_nToolTipMaxWidth = pixels;
    for (const auto& [id, text] : m_toolTips) {
        ApplyToolTip(id);
    }
}

void CDialogPage::ApplyToolTip(int id) {
    QWidget* widget = FindWidget(id);
    const auto found = m_toolTips.find(id);
    if (widget == nullptr || found == m_toolTips.end()) {
        return;
    }
    // Wraps the stored text afresh each time, so a new width does not build on earlier line
    // breaks.
    QString tip = WrapToolTipText(ToQString(found->second), QToolTip::font(), m_nToolTipMaxWidth);
    if (Qt::mightBeRichText(tip)) {
        // Keep texts that look like markup literal.
        tip = QStringLiteral("<p style='white-space:pre'>%1</p>")
                  .arg(tip.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    }
    widget->setToolTip(tip);
}

// Needs a living page, unlike CMessagePoster::Post. OnUserMessage runs later from the event loop,
// not within this call.
void CDialogPage::PostUserMessage(int message, std::intptr_t wParam, std::intptr_t lParam) {
    QCoreApplication::postEvent(this, new CUserMessageEvent(message, wParam, lParam));
}

bool CDialogPage::OnCommand(int id, int notification) {
    static_cast<void>(id);
    static_cast<void>(notification);
    return false;
}

void CDialogPage::OnOK() {
    if (m_bModal) {
        EndDialog(IDOK);
    }
}

// The answer tells keyPressEvent whether Escape was used up; a page that is not modal leaves the
// key to its parent.
bool CDialogPage::OnCancel() {
    if (!m_bModal) {
        return false;
    }
    EndDialog(IDCANCEL);
    return true;
}

// OnCommand has the first say, and true ends the handling. The defaults apply to clicks alone, so
// a selection change from a control numbered 1 does not act as OK.
void CDialogPage::HandleCommand(int id, int notification) {
    if (OnCommand(id, notification) || notification != BN_CLICKED) {
        return;
    }
    if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        OnCancel();
    }
}

void CDialogPage::NotifyWindowPosChanged() {
    if (m_bInitialized && m_nPosHooksSuppressed == 0) {
        OnWindowPosChanged();
    }
}

void CDialogPage::setVisible(bool visible) {
    // Compares the page's own hidden flag, so a change counts even while the parent is hidden and
    // nothing appears on screen.
    const bool wasHidden = isHidden();
    ++m_nPosHooksSuppressed;  // pending move and resize events arrive during the show
    QWidget::setVisible(visible);
    --m_nPosHooksSuppressed;
    if (wasHidden != isHidden()) {
        NotifyWindowPosChanged();
    }
}

void CDialogPage::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    NotifyWindowPosChanged();
}

void CDialogPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    NotifyWindowPosChanged();
}

bool CDialogPage::event(QEvent* event) {
    if (event->type() == kUserMessageEvent) {
        const auto* message = static_cast<CUserMessageEvent*>(event);
        OnUserMessage(message->m_nMessage, message->m_nWParam, message->m_nLParam);
        return true;
    }
    return QWidget::event(event);
}

bool CDialogPage::eventFilter(QObject* watched, QEvent* event) {
    // The colour is asked for just before each paint, so a page changes it by repainting the
    // control. The paint event then goes on to the widget.
    if (event->type() == QEvent::Paint && m_bInitialized) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            ApplyControlColor(*widget, widget->property("controlId").toInt());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CDialogPage::ApplyControlColor(QWidget& widget, int id) {
    const QVariant stored = widget.property(kDefaultPaletteProperty);
    if (!stored.isValid()) {
        return;
    }
    // Starts from the saved palette, so an empty answer brings the default colour back. The
    // disabled group is left alone and keeps its greyed look.
    QPalette wanted = stored.value<QPalette>();
    if (const std::optional<QColor> color = OnControlTextColor(id)) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            wanted.setColor(group, QPalette::WindowText, *color);
            wanted.setColor(group, QPalette::Text, *color);
        }
    }
    // Setting a palette schedules another paint, which comes back here; without this check the
    // control would repaint endlessly.
    if (!(widget.palette() == wanted)) {
        widget.setPalette(wanted);
    }
}

void CDialogPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            if (OnCancel()) {
                event->accept();
            } else {
                event->ignore();
            }
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The focused push button acts first, then the default push button.
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            // The focused button may belong to another window, so it must lie inside this page.
            if (focused != nullptr && isAncestorOf(focused) && focused->isEnabled()) {
                focused->click();
                return;
            }
            if (m_pControls != nullptr) {
                for (const S_BUILT_CONTROL& control : m_pControls->Built().controls) {
                    auto* button = qobject_cast<QPushButton*>(control.widget);
                    if (button != nullptr && button->isDefault() && !button->isHidden() &&
                        button->isEnabled()) {
                        button->click();
                        return;
                    }
                }
            }
            // With no usable default button, Enter in a modal page takes the same path as a click
            // on OK, so OnCommand still sees it first.
            if (m_bModal) {
                HandleCommand(IDOK, BN_CLICKED);
                return;
            }
            event->ignore();
            return;
        }
        default:
            QWidget::keyPressEvent(event);
    }
}

void CDialogPage::closeEvent(QCloseEvent* event) {
    // Without a modal loop there is nothing to end, so the normal close goes ahead.
    if (!m_bModal) {
        QWidget::closeEvent(event);
        return;
    }
    // The close box is the cancel action; EndDialog closes the window.
    event->ignore();
    OnCancel();
}

}  // namespace ui
