// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogLayout.h"

#include <cmath>

namespace ui {

// Scales template units to pixels and numbers the control groups, working purely on the values
// passed in.
int DialogUnitsToPixelsX(int units, const S_DIALOG_BASE_UNITS& base) {
    return static_cast<int>(std::lround(units * base.x / 4.0));
}

int DialogUnitsToPixelsY(int units, const S_DIALOG_BASE_UNITS& base) {
    return static_cast<int>(std::lround(units * base.y / 8.0));
}

S_PIXEL_RECT DialogRectToPixels(const resources::S_DIALOG_RECT& rect,
                                const S_DIALOG_BASE_UNITS& base) {
    // Edges are not rounded as sums: with base.x 6, x 1 and cx 1 each give 2, a right edge at 4,
    // though 2 units alone map to 3.
    return {DialogUnitsToPixelsX(rect.x, base), DialogUnitsToPixelsY(rect.y, base),
            DialogUnitsToPixelsX(rect.cx, base), DialogUnitsToPixelsY(rect.cy, base)};
}

std::vector<int> ComputeControlGroups(const resources::S_DIALOG_TEMPLATE& dialog) {
    std::vector<int> groups;
    groups.reserve(dialog.controls.size());
    int group = 0;
    for (const auto& control : dialog.controls) {
        const bool startsGroup = (control.style & resources::kControlGroup) != 0 ||
                                 control.kind == resources::ControlKind::GroupBox;
        // The first control stays in group 0 even when it starts a group. Label, group box, radio
        // with kControlGroup, plain radio give 0, 1, 2, 2.
        if (startsGroup && !groups.empty()) {
            ++group;
        }
        groups.push_back(group);
    }
    return groups;
}

}  // namespace ui
