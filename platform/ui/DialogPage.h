// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window built from a dialog template: either a modeless child page (Create) or a modal
// dialog (DoModal). Window events reach the virtual hooks that derived pages override.
//
//   OnInitDialog         once, after the controls exist
//   OnCommand            BN_CLICKED, CBN_SELCHANGE, TCN_SELCHANGE from the controls; return
//                        false for the default routing (IDOK runs OnOK, IDCANCEL runs OnCancel)
//   OnWindowPosChanged   after the page is shown or hidden (its own flag), moved or resized;
//                        once per MoveWindow
//   OnTimer              for timers started with SetTimer
//   OnCancel             Esc, the close box of a modal dialog and IDCANCEL; returning false
//                        passes Esc on to the parent window
//   OnControlTextColor   asked before a static-type control paints (labels, group boxes,
//                        check boxes, radio buttons, edits): a colour for its text, or none
//   OnPaintControl       paints into a static frame after the frame is drawn
//   OnUserMessage        messages sent with PostUserMessage or a CMessagePoster
//
// A child page belongs to its parent window (create it with new; the parent deletes it). A
// modal dialog may live on the stack of the code that runs it.
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/QtDialogControls.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QEventLoop;
class QTimer;

namespace ui {

class CDialogPage;

// Posts user messages to a page from any thread. Posting after the page is gone does nothing.
class CMessagePoster {
public:
    CMessagePoster() = default;
    // True when the message was queued for the page.
    bool Post(int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0) const;

private:
    friend class CDialogPage;
    struct S_TARGET;
    explicit CMessagePoster(std::shared_ptr<S_TARGET> target) : m_pTarget(std::move(target)) {}
    std::shared_ptr<S_TARGET> m_pTarget;
};

class CDialogPage : public QWidget {
public:
    // language defaults to the user's (platform::CurrentUiLanguage()).
    explicit CDialogPage(int templateId,
                         std::optional<platform::UiLanguage> language = std::nullopt);
    ~CDialogPage() override;
    CDialogPage(const CDialogPage&) = delete;
    CDialogPage& operator=(const CDialogPage&) = delete;

    // Builds the controls as a hidden child of parent and runs OnInitDialog. False when the
    // template is unknown or the page was built already.
    bool Create(QWidget* parent);
    // Builds the controls (first call only) as a window over owner, runs OnInitDialog (first
    // call only), shows the window modally and returns the code given to EndDialog; -1 when
    // the template is unknown or a modal run is already going on.
    int DoModal(QWidget* owner = nullptr);
    // Ends a modal run with result; on a child page it does nothing.
    void EndDialog(int result);
    bool IsModal() const { return m_bModal; }
    bool IsBuilt() const { return m_pControls != nullptr; }

    int GetTemplateId() const { return m_nTemplateId; }
    const resources::S_DIALOG_TEMPLATE* GetTemplate() const { return m_pTemplate; }
    platform::UiLanguage GetLanguage() const { return m_language; }
    const S_DIALOG_BASE_UNITS& GetBaseUnits() const;
    QRect MapDialogRect(const resources::S_DIALOG_RECT& rect) const;

    // The controls by id, valid once built: Controls() as the page logic sees them,
    // QtControls() with their widgets (GetWidget, GetControl<T>).
    IDialogControls& Controls() { return *m_pControls; }
    CQtDialogControls& QtControls() { return *m_pControls; }
    const CQtDialogControls& QtControls() const { return *m_pControls; }
    // Options used when the page is built: set the custom control factory or icon provider
    // before Create or DoModal.
    S_BUILD_OPTIONS& BuildOptions() { return m_buildOptions; }

    // Puts widget in place of control id (CQtDialogControls::ReplaceControl) with what the page
    // gives its controls: the colour of static-type controls, the painting of frames, and the
    // template's tab order. False for unknown ids and before the page is built.
    bool ReplaceControl(int id, QWidget* widget);
    // Sizes control id to a picture of pictureSize, as the platform sizes a static bitmap
    // control to its bitmap. Where that makes the control taller than its template rectangle,
    // the controls that start below that rectangle move down by the difference, so none covers
    // the picture and the template's gaps stay: a rich edit among them gives up rows instead,
    // any other control takes the window's bottom edge down with it. A picture wider than the
    // rectangle widens a top-level window by as much.
    void SizeControlToPicture(int id, const QSize& pictureSize);
    // Moves and resizes in one step with a single OnWindowPosChanged.
    void MoveWindow(const QRect& rect);
    // Repaints control id at once (invalidate, erase and update now).
    void RedrawControl(int id);
    // Turns painting of the page off or on (like WM_SETREDRAW).
    void SetRedraw(bool redraw) { setUpdatesEnabled(redraw); }
    // The system button-face colour on which the page and its static controls are drawn.
    QColor ButtonFaceColor() const;

    // Starts or restarts timer timerId with the period given; OnTimer(timerId) on every tick.
    void SetTimer(int timerId, int milliseconds);
    void KillTimer(int timerId);
    bool IsTimerActive(int timerId) const;
    int GetTimerInterval(int timerId) const;  // -1 when not active

    // Tool tip of control id; texts wider than the maximum width are wrapped (ToolTips.h).
    void AddToolTip(int id, std::string_view text);
    void SetToolTipMaxWidth(int pixels);

    // Queues OnUserMessage on the page's thread; PostUserMessage is for the page's own thread,
    // the poster for other threads.
    void PostUserMessage(int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    CMessagePoster GetMessagePoster() const { return CMessagePoster(m_pPosterTarget); }

    // Showing or hiding the page reports OnWindowPosChanged when its own flag changes.
    void setVisible(bool visible) override;

protected:
    virtual bool OnInitDialog() { return true; }
    virtual bool OnCommand(int id, int notification);
    // Modal: EndDialog(IDOK). Child: nothing.
    virtual void OnOK();
    // Modal: EndDialog(IDCANCEL) and true. Child: false, so Esc goes on to the parent.
    virtual bool OnCancel();
    virtual void OnWindowPosChanged() {}
    virtual void OnTimer(int timerId) { static_cast<void>(timerId); }
    virtual std::optional<QColor> OnControlTextColor(int id) {
        static_cast<void>(id);
        return std::nullopt;
    }
    virtual void OnPaintControl(int id, QPainter& painter) {
        static_cast<void>(id);
        static_cast<void>(painter);
    }
    virtual void OnUserMessage(int message, std::intptr_t wParam, std::intptr_t lParam) {
        static_cast<void>(message);
        static_cast<void>(wParam);
        static_cast<void>(lParam);
    }

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The widget of control id; nullptr for unknown ids and before the page is built.
    QWidget* FindWidget(int id) const;
    bool Build();
    void HandleCommand(int id, int notification);
    void NotifyWindowPosChanged();
    void ApplyToolTip(int id);
    void ApplyControlColor(QWidget& widget, int id);
    // Colour requests and frame painting for control.
    void HookControl(const S_BUILT_CONTROL& control);
    // The Tab key walks the controls that take it in template order.
    void ApplyTemplateTabOrder();

    int m_nTemplateId;
    const resources::S_DIALOG_TEMPLATE* m_pTemplate;
    platform::UiLanguage m_language;
    S_BUILD_OPTIONS m_buildOptions;
    std::unique_ptr<CQtDialogControls> m_pControls;
    std::shared_ptr<CMessagePoster::S_TARGET> m_pPosterTarget;

    bool m_bInitialized = false;  // OnInitDialog has run
    bool m_bModal = false;        // inside DoModal
    bool m_bEnded = false;
    int m_nResult = -1;
    QEventLoop* m_pModalLoop = nullptr;
    int m_nPosHooksSuppressed = 0;

    std::map<int, std::unique_ptr<QTimer>> m_timers;
    std::map<int, std::string> m_toolTips;
    int m_nToolTipMaxWidth = -1;
};

}  // namespace ui
