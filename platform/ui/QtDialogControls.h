// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// IDialogControls over the widgets built from a template. User input on the widgets reports
// BN_CLICKED (buttons), CBN_SELCHANGE (drop-down lists, also when the same entry is chosen) and
// TCN_SELCHANGE (tab strips) to the command handler; program calls report nothing.
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/DialogControls.h"

#include <memory>

class QObject;

namespace ui {

class CQtDialogControls final : public IDialogControls {
public:
    explicit CQtDialogControls(S_BUILT_DIALOG built);
    ~CQtDialogControls() override;
    CQtDialogControls(const CQtDialogControls&) = delete;
    CQtDialogControls& operator=(const CQtDialogControls&) = delete;

    const S_BUILT_DIALOG& Built() const { return m_built; }
    QWidget* GetWidget(int id) const;
    template <class T>
    T* GetControl(int id) const {
        return dynamic_cast<T*>(GetWidget(id));
    }
    // Puts widget in place of control id, as a child of the old one's parent: same geometry,
    // visibility, enabled state and stacking; the old widget is deleted. False for unknown ids.
    bool ReplaceControl(int id, QWidget* widget);

private:
    const S_BUILT_CONTROL* Find(int id) const;
    void Connect(const S_BUILT_CONTROL& control);

    std::optional<ControlKind> DoGetKind(int id) const override;
    bool DoIsChecked(int id) const override;
    void DoSetCheck(int id, bool checked) override;
    bool DoIsEnabled(int id) const override;
    void DoEnable(int id, bool enable) override;
    bool DoIsShown(int id) const override;
    void DoShow(int id, bool show) override;
    std::string DoGetText(int id) const override;
    void DoSetText(int id, std::string_view text) override;
    void DoAppendText(int id, std::string_view text, std::optional<S_COLOR> color) override;
    int DoAddEntry(int id, std::string_view text) override;
    int DoInsertEntry(int id, int index, std::string_view text) override;
    bool DoDeleteEntry(int id, int index) override;
    void DoClearEntries(int id) override;
    int DoGetEntryCount(int id) const override;
    std::string DoGetEntryText(int id, int index) const override;
    int DoGetSelection(int id) const override;
    bool DoSelect(int id, int index) override;
    int DoGetPosition(int id) const override;
    void DoSetPosition(int id, int position) override;
    bool DoClick(int id) override;
    bool DoChoose(int id, int index) override;

    S_BUILT_DIALOG m_built;
    // Context of the signal connections; they end with this object.
    std::unique_ptr<QObject> m_pContext;
    // Above zero while the program changes a tab strip (no TCN_SELCHANGE then).
    int m_nTabChangesByProgram = 0;
};

}  // namespace ui
