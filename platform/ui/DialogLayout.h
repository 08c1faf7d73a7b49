// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dialog-unit geometry and control groups of a template, free of any toolkit.
#include "resources/dialogs/DialogTemplates.h"

#include <vector>

namespace ui {

// Pixels per base unit of the dialog font: x is the font's average character width, y its line
// height. A dialog unit is a quarter of x horizontally and an eighth of y vertically.
struct S_DIALOG_BASE_UNITS {
    double x = 0.0;
    double y = 0.0;
};

struct S_PIXEL_RECT {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const S_PIXEL_RECT&, const S_PIXEL_RECT&) = default;
};

// round(units * base.x / 4) and round(units * base.y / 8), halves away from zero.
int DialogUnitsToPixelsX(int units, const S_DIALOG_BASE_UNITS& base);
int DialogUnitsToPixelsY(int units, const S_DIALOG_BASE_UNITS& base);
// Position and size are mapped each on its own, as the imitated dialog manager does.
S_PIXEL_RECT DialogRectToPixels(const resources::S_DIALOG_RECT& rect,
                                const S_DIALOG_BASE_UNITS& base);

// Group number of every control, in template order. A group starts at the first control, at
// every control with kControlGroup and at every group box; auto radio buttons of one group are
// mutually exclusive when the user clicks them.
std::vector<int> ComputeControlGroups(const resources::S_DIALOG_TEMPLATE& dialog);

}  // namespace ui
