// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Controls of a dialog reached by their template ids, the way page logic talks to its window.
// Two implementations exist: CQtDialogControls over real widgets and CMemoryDialogControls, a
// plain in-memory model for tests and the command line.
//
// Program calls (SetCheck, Select, SetText, ...) change state and never notify; user actions
// (Click, Choose, or real input on the widgets) change state first and then notify the command
// handler, as the imitated dialog manager's controls do. Unknown ids are ignored: setters do
// nothing, getters answer false, -1, 0 or an empty text.
#include "resources/dialogs/DialogTemplates.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

using resources::ControlKind;

// Command ids of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Notification codes passed with a command.
inline constexpr int BN_CLICKED = 0;     // button clicked by the user
inline constexpr int CBN_SELCHANGE = 1;  // user chose an entry of a drop-down list
inline constexpr int TCN_SELCHANGE = 2;  // user made another tab current

// Selection index of a list or tab strip without a current entry.
inline constexpr int kNoSelection = -1;

struct S_COLOR {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend constexpr bool operator==(const S_COLOR&, const S_COLOR&) = default;
};

// One piece of text appended to a rich edit, with its colour (none: the default format).
struct S_TEXT_RUN {
    std::string text;
    std::optional<S_COLOR> color;
    friend bool operator==(const S_TEXT_RUN&, const S_TEXT_RUN&) = default;
};

using CommandHandler = std::function<void(int id, int notification)>;

class IDialogControls {
public:
    virtual ~IDialogControls() = default;

    bool HasControl(int id) const { return GetKind(id).has_value(); }
    std::optional<ControlKind> GetKind(int id) const { return DoGetKind(id); }

    // Check boxes and radio buttons. Setting a radio button leaves the others of its group as
    // they are.
    bool IsChecked(int id) const { return DoIsChecked(id); }
    void SetCheck(int id, bool checked) { DoSetCheck(id, checked); }
    void SetCheck(std::initializer_list<int> ids, bool checked);

    bool IsEnabled(int id) const { return DoIsEnabled(id); }
    void Enable(int id, bool enable) { DoEnable(id, enable); }
    void Enable(std::initializer_list<int> ids, bool enable);

    // The control's own visibility flag; a shown control of a hidden page still counts as shown.
    bool IsShown(int id) const { return DoIsShown(id); }
    void Show(int id, bool show) { DoShow(id, show); }
    void Show(std::initializer_list<int> ids, bool show);

    // Caption of buttons and group boxes, text of labels and edits, the selected entry of a
    // drop-down list (read only).
    std::string GetText(int id) const { return DoGetText(id); }
    void SetText(int id, std::string_view text) { DoSetText(id, text); }
    void SetText(std::initializer_list<int> ids, std::string_view text);
    // Appends at the end of an edit or rich edit; a colour applies to rich edits only.
    void AppendText(int id, std::string_view text, std::optional<S_COLOR> color = std::nullopt) {
        DoAppendText(id, text, color);
    }

    // Entries of drop-down lists and tab strips. AddEntry keeps a sorted list sorted and
    // returns the new entry's index (-1 on failure); an index outside 0..count appends.
    int AddEntry(int id, std::string_view text) { return DoAddEntry(id, text); }
    int InsertEntry(int id, int index, std::string_view text) {
        return DoInsertEntry(id, index, text);
    }
    bool DeleteEntry(int id, int index) { return DoDeleteEntry(id, index); }
    void ClearEntries(int id) { DoClearEntries(id); }
    int GetEntryCount(int id) const { return DoGetEntryCount(id); }
    std::string GetEntryText(int id, int index) const { return DoGetEntryText(id, index); }
    // kNoSelection when nothing is selected.
    int GetSelection(int id) const { return DoGetSelection(id); }
    // An index outside the entries clears the selection and answers false.
    bool Select(int id, int index) { return DoSelect(id, index); }

    // Progress bar position, 0 to 100.
    int GetPosition(int id) const { return DoGetPosition(id); }
    void SetPosition(int id, int position) { DoSetPosition(id, position); }

    // What the user's click does: toggles a check box, selects a radio button and unticks the
    // rest of its group, then reports BN_CLICKED. False (and nothing happens) for unknown,
    // disabled or hidden controls and for kinds that do not take clicks.
    bool Click(int id) { return DoClick(id); }
    // The user picks entry index of a list (reports CBN_SELCHANGE, also for the same entry) or
    // of a tab strip (reports TCN_SELCHANGE when the current tab changes).
    bool Choose(int id, int index) { return DoChoose(id, index); }

    void SetCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }

protected:
    void NotifyCommand(int id, int notification) const {
        if (m_commandHandler) {
            m_commandHandler(id, notification);
        }
    }

private:
    virtual std::optional<ControlKind> DoGetKind(int id) const = 0;
    virtual bool DoIsChecked(int id) const = 0;
    virtual void DoSetCheck(int id, bool checked) = 0;
    virtual bool DoIsEnabled(int id) const = 0;
    virtual void DoEnable(int id, bool enable) = 0;
    virtual bool DoIsShown(int id) const = 0;
    virtual void DoShow(int id, bool show) = 0;
    virtual std::string DoGetText(int id) const = 0;
    virtual void DoSetText(int id, std::string_view text) = 0;
    virtual void DoAppendText(int id, std::string_view text, std::optional<S_COLOR> color) = 0;
    virtual int DoAddEntry(int id, std::string_view text) = 0;
    virtual int DoInsertEntry(int id, int index, std::string_view text) = 0;
    virtual bool DoDeleteEntry(int id, int index) = 0;
    virtual void DoClearEntries(int id) = 0;
    virtual int DoGetEntryCount(int id) const = 0;
    virtual std::string DoGetEntryText(int id, int index) const = 0;
    virtual int DoGetSelection(int id) const = 0;
    virtual bool DoSelect(int id, int index) = 0;
    virtual int DoGetPosition(int id) const = 0;
    virtual void DoSetPosition(int id, int position) = 0;
    virtual bool DoClick(int id) = 0;
    virtual bool DoChoose(int id, int index) = 0;

    CommandHandler m_commandHandler;
};

// Kinds that take a check state.
constexpr bool IsCheckable(ControlKind kind) {
    return kind == ControlKind::AutoCheckBox || kind == ControlKind::AutoRadioButton;
}

constexpr bool IsButton(ControlKind kind) {
    return IsCheckable(kind) || kind == ControlKind::PushButton ||
           kind == ControlKind::DefPushButton;
}

constexpr bool HasEntries(ControlKind kind) {
    return kind == ControlKind::ComboDropDownList || kind == ControlKind::TabControl;
}

// Where AddEntry puts text into a sorted list: after every entry that does not sort after it
// (ASCII case-insensitive).
std::size_t SortedInsertPosition(const std::vector<std::string>& entries, std::string_view text);

}  // namespace ui
