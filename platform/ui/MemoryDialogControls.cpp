// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/MemoryDialogControls.h"

#include "platform/ui/DialogLayout.h"

#include <algorithm>
#include <utility>

namespace ui {

using resources::ControlKind;

// Keeps one state record for each template control and answers the control interface from those
// records, with no window behind them. The constructor seeds the records from the template's style
// bits and the text in the chosen language; afterwards the methods look a record up by id and
// check its kind before using what only some kinds have. An unknown id reads as an empty or
// neutral value and is ignored by setters. Setters change the state silently, while DoClick and
// DoChoose act as the user would: they refuse disabled or hidden controls and call NotifyCommand
// once the new state is stored.
CMemoryDialogControls::CMemoryDialogControls(const resources::S_DIALOG_TEMPLATE& dialog,
                                             platform::UiLanguage language)
    : m_template(dialog) {
    // Groups are computed for the whole template at once and matched to the controls by position;
    // DoClick needs them to clear the other radio buttons.
    const std::vector<int> groups = ComputeControlGroups(dialog);
    m_controls.reserve(dialog.controls.size());
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const auto& control = dialog.controls[i];
        S_CONTROL_STATE state;
        state.source = &control;
        state.group = groups[i];
        state.enabled = (control.style & resources::kControlDisabled) == 0;
        state.shown = (control.style & resources::kControlHidden) == 0;
        // Every record starts with one plain run, even when the text is empty. DoAppendText relies
        // on this when it extends the last run.
        state.text.push_back({std::string(ControlText(control, language)), std::nullopt});
        m_controls.push_back(std::move(state));
    }
}

// Shares the const lookup; casting const away is sound because this overload runs on a non-const
// object.
CMemoryDialogControls::S_CONTROL_STATE* CMemoryDialogControls::Find(int id) {
    return const_cast<S_CONTROL_STATE*>(std::as_const(*this).Find(id));
}

// Linear search in template order, so the first control wins if an id occurs twice. Ids of zero or
// below never match, even if a template control carries one.
const CMemoryDialogControls::S_CONTROL_STATE* CMemoryDialogControls::Find(int id) const {
    if (id <= 0) {
        return nullptr;
    }
    const auto found = std::ranges::find_if(
        m_controls, [id](const S_CONTROL_STATE& state) { return state.source->id == id; });
    return found == m_controls.end() ? nullptr : &*found;
}

std::vector<S_TEXT_RUN> CMemoryDialogControls::GetTextRuns(int id) const {
    const S_CONTROL_STATE* state = Find(id);
    return state != nullptr ? state->text : std::vector<S_TEXT_RUN>{};
}

std::optional<ControlKind> CMemoryDialogControls::DoGetKind(int id) const {
    const S_CONTROL_STATE* state = Find(id);
    return state != nullptr ? std::optional(state->source->kind) : std::nullopt;
}

bool CMemoryDialogControls::DoIsChecked(int id) const {
    const S_CONTROL_STATE* state = Find(id);
    return state != nullptr && state->checked;
}

// Sets just this control. Unlike DoClick, checking a radio button here leaves the others of its
// group as they are and sends no command.
void CMemoryDialogControls::DoSetCheck(int id, bool checked) {
    S_CONTROL_STATE* state = Find(id);
    if (state != nullptr && IsCheckable(state->source->kind)) {
        state->checked = checked;
    }
}

bool CMemoryDialogControls::DoIsEnabled(int id) const {
    const S_CONTROL_STATE* state = Find(id);
    return state != nullptr && state->enabled;
}

void CMemoryDialogControls::DoEnable(int id, bool enable) {
    if (S_CONTROL_STATE* state = Find(id)) {
        state->enabled = enable;
    }
}

bool CMemoryDialogControls::DoIsShown(int id) const {
    const S_CONTROL_STATE* state = Find(id);
    return state != nullptr && state->shown;
}

void CMemoryDialogControls::DoShow(int id, bool show) {
    if (S_CONTROL_STATE* state = Find(id)) {
        state->shown = show;
    }
}

std::string CMemoryDialogControls::DoGetText(int id) const {
    const S_CONTROL_STATE* state = Find(id);
    if (state == nullptr) {
        return {};
    }
    switch (state->source->kind) {
        case ControlKind::ComboDropDownList:
            // A drop-down list's text is its selected entry, not the template text; without a
            // selection it is empty.
            return state->selection >= 0 ? state->entries[state->selection] : std::string{};
        case ControlKind::TabControl:
        case ControlKind::ProgressBar:
            return {};
        default:
            break;
    }
    std::string text;
    for (const auto& run : state->text) {
        text += run.text;
    }
    return text;
}

void CMemoryDialogControls::DoSetText(int id, std::string_view text) {
    S_CONTROL_STATE* state = Find(id);
    // Kinds with entries and progress bars ignore the call, since their text is not taken from the
    // runs.
    if (state == nullptr || HasEntries(state->source->kind) ||
        state->source->kind == ControlKind::ProgressBar) {
        return;
    }
    // Replaces all runs, colours included, by a single plain one, which keeps the list non-empty
    // for later appends.
    state->text.assign(1, {std::string(text), std::nullopt});
}

void CMemoryDialogControls::DoAppendText(int id, std::string_view text,
                                         std::optional<S_COLOR> color) {
    S_CONTROL_STATE* state = Find(id);
    if (state == nullptr) {
        return;
    }
    const ControlKind kind = state->source->kind;
    if (kind == ControlKind::RichEdit) {
        // A rich edit keeps each append as its own run so that its colour survives for
        // GetTextRuns.
        state->text.push_back({std::string(text), color});
    } else if (kind == ControlKind::Edit) {
        // A plain edit has no coloured pieces: the text joins the last run and the colour is
        // dropped.
        state->text.back().text += text;
    }
}

int CMemoryDialogControls::DoAddEntry(int id, std::string_view text) {
    S_CONTROL_STATE* state = Find(id);
    if (state == nullptr || !HasEntries(state->source->kind)) {
        return -1;
    }
    const bool sorted = (state->source->style & resources::kControlSorted) != 0;
    // An unsorted control passes -1, which DoInsertEntry turns into the end of the list.
    const int index = sorted ? static_cast<int>(SortedInsertPosition(state->entries, text)) : -1;
    return DoInsertEntry(id, index, text);
}

int CMemoryDialogControls::DoInsertEntry(int id, int index, std::string_view text) {
    S_CONTROL_STATE* state = Find(id);
    if (state == nullptr || !HasEntries(state->source->kind)) {
        return -1;
    }
    const int count = static_cast<int>(state->entries.size());
    // Any index outside 0 to count means append: with 3 entries, both -1 and 7 become 3. The
    // returned index is the place really used.
    if (index < 0 || index > count) {
        index = count;
    }
    state->entries.insert(state->entries.begin() + index, std::string(text));
    // Keeps the same entry selected when it is pushed down: with entry 2 selected, an insert at 1
    // makes the selection 3, while an insert at 3 leaves it at 2.
    if (state->selection >= index) {
        ++state->selection;
    } else if (state->selection == kNoSelection && state->source->kind == ControlKind::TabControl &&
               count == 0) {
        state->selection = 0;  // the first tab becomes current
    }
    return index;
}

bool CMemoryDialogControls::DoDeleteEntry(int id, int index) {
    S_CONTROL_STATE* state = Find(id);
    if (state == nullptr || !HasEntries(state->source->kind) || index < 0 ||
        index >= static_cast<int>(state->entries.size())) {
        return false;
    }
    state->entries.erase(state->entries.begin() + index);
    const int count = static_cast<int>(state->entries.size());
    // The selected entry moves up by one when an earlier one goes: selection 3 becomes 2 after
    // entry 1 is deleted.
    if (state->selection > index) {
        --state->selection;
    } else if (state->selection == index) {
        // A list loses its selection; a tab strip moves on to the tab now at that place, or
        // the last one.
        state->selection = state->source->kind == ControlKind::TabControl
                               ? std::min(index, count - 1)
                               : kNoSelection;
    }
    return true;
}

void CMemoryDialogControls::DoClearEntries(int id) {
    S_CONTROL_STATE* state = Find(id);
    if (state != nullptr && HasEntries(state->source->kind)) {
        state->entries.clear();
        state->selection = kNoSelection;
    }
}

int CMemoryDialogControls::DoGetEntryCount(int id) const {
    const S_CONTROL_STATE* state = Find(id);
    return state != nullptr ? static_cast<int>(state->entries.size()) : 0;
}

std::string CMemoryDialogControls::DoGetEntryText(int id, int index) const {
    const S_CONTROL_STATE* state = Find(id);
    if (state == nullptr || index < 0 || index >= static_cast<int>(state->entries.size())) {
        return {};
    }
    return state->entries[index];
}

int CMemoryDialogControls::DoGetSelection(int id) const {
    const S_CONTROL_STATE* state = Find(id);
    return state != nullptr ? state->selection : kNoSelection;
}

bool CMemoryDialogControls::DoSelect(int id, int index) {
    S_CONTROL_STATE* state = Find(id);
    if (state == nullptr || !HasEntries(state->source->kind)) {
        return false;
    }
    if (index < 0 || index >= static_cast<int>(state->entries.size())) {
        if (state->source->kind == ControlKind::TabControl) {
            return false;  // a tab strip keeps its current tab
        }
        // An index out of range still clears a list's selection, but the call succeeds only if the
        // caller asked for no selection.
        state->selection = kNoSelection;
        return index == kNoSelection;
    }
    state->selection = index;
    return true;
}

int CMemoryDialogControls::DoGetPosition(int id) const {
    const S_CONTROL_STATE* state = Find(id);
    return state != nullptr ? state->position : 0;
}

void CMemoryDialogControls::DoSetPosition(int id, int position) {
    S_CONTROL_STATE* state = Find(id);
    if (state != nullptr && state->source->kind == ControlKind::ProgressBar) {
        // Positions are percentages of a fixed range, so 130 is stored as 100 and -5 as 0.
        state->position = std::clamp(position, 0, 100);
    }
}

bool CMemoryDialogControls::DoClick(int id) {
    S_CONTROL_STATE* state = Find(id);
    if (state == nullptr || !state->enabled || !state->shown || !IsButton(state->source->kind)) {
        return false;
    }
    if (state->source->kind == ControlKind::AutoCheckBox) {
        state->checked = !state->checked;
    } else if (state->source->kind == ControlKind::AutoRadioButton) {
        // Clears the whole group, the clicked button included, so the button must be checked after
        // the loop.
        for (auto& other : m_controls) {
            if (other.group == state->group && other.source->kind == ControlKind::AutoRadioButton) {
                other.checked = false;
            }
        }
        state->checked = true;
    }
    // Comes last so that a handler reading the controls sees the new check state.
    NotifyCommand(id, BN_CLICKED);
    return true;
}

bool CMemoryDialogControls::DoChoose(int id, int index) {
    S_CONTROL_STATE* state = Find(id);
    if (state == nullptr || !state->enabled || !state->shown || !HasEntries(state->source->kind) ||
        index < 0 || index >= static_cast<int>(state->entries.size())) {
        return false;
    }
    const bool changed = state->selection != index;
    state->selection = index;
    // A drop-down list reports every choice, even of the entry already selected; a tab strip
    // reports only a change of tab.
    if (state->source->kind == ControlKind::ComboDropDownList) {
        NotifyCommand(id, CBN_SELCHANGE);
    } else if (changed) {
        NotifyCommand(id, TCN_SELCHANGE);
    }
    return true;
}

}  // namespace ui
