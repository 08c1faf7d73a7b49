// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dialog's controls held in memory, built from its template; needs no widgets and no
// application object, so page logic can run in tests and on the command line.
#include "platform/ui/DialogControls.h"

#include <vector>

namespace ui {

class CMemoryDialogControls final : public IDialogControls {
public:
    explicit CMemoryDialogControls(const resources::S_DIALOG_TEMPLATE& dialog,
                                   platform::UiLanguage language = platform::UiLanguage::English);

    const resources::S_DIALOG_TEMPLATE& GetTemplate() const { return m_template; }
    // The pieces of a rich edit's text since its last SetText (which leaves one plain piece).
    std::vector<S_TEXT_RUN> GetTextRuns(int id) const;

private:
    struct S_CONTROL_STATE {
        const resources::S_DIALOG_CONTROL* source = nullptr;
        int group = 0;
        bool checked = false;
        bool enabled = true;
        bool shown = true;
        std::vector<S_TEXT_RUN> text;  // one run unless appended to
        std::vector<std::string> entries;
        int selection = kNoSelection;
        int position = 0;
    };

    S_CONTROL_STATE* Find(int id);
    const S_CONTROL_STATE* Find(int id) const;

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

    resources::S_DIALOG_TEMPLATE m_template;
    std::vector<S_CONTROL_STATE> m_controls;  // template order
};

}  // namespace ui
