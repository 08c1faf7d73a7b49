// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogControls.h"

#include "platform/locale/Locale.h"

#include <algorithm>
#include <cctype>

namespace ui {

// Applies one setter to several controls by handing each id, in list order, to the
// implementation's virtual setter; an empty list does nothing. The rest finds where a new text
// belongs in a sorted list, scanning from the front with a comparison that ignores ASCII case.
void IDialogControls::SetCheck(std::initializer_list<int> ids, bool checked) {
    for (const int id : ids) {
        DoSetCheck(id, checked);
    }
}

void IDialogControls::Enable(std::initializer_list<int> ids, bool enable) {
    for (const int id : ids) {
        DoEnable(id, enable);
    }
}

void IDialogControls::Show(std::initializer_list<int> ids, bool show) {
    for (const int id : ids) {
        DoShow(id, show);
    }
}

void IDialogControls::SetText(std::initializer_list<int> ids, std::string_view text) {
    for (const int id : ids) {
        DoSetText(id, text);
    }
}

namespace {

// Negative, zero or positive as a sorts before, with or after b, ignoring ASCII case.
int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int left = std::tolower(static_cast<unsigned char>(a[i]));
        const int right = std::tolower(static_cast<unsigned char>(b[i]));
        if (left != right) {
            return left - right;
        }
    }
    // With the common part equal, the shorter text sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

std::size_t SortedInsertPosition(const std::vector<std::string>& entries, std::string_view text) {
    std::size_t position = 0;
    // Equal entries are passed too, so a duplicate lands behind its equals: "b" into "A", "B", "c"
    // gives 2.
    while (position < entries.size() && CompareNoCase(entries[position], text) <= 0) {
        ++position;
    }
    return position;
}

}  // namespace ui
