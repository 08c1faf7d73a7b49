// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text from a drive or a file made safe to show on a terminal or in a window: nothing in it
// can move the cursor, colour the screen, ring the bell or break a line.
#include <string>
#include <string_view>

namespace platform {

enum class ETextOrigin {
    // A file the user chose (profile messages): printable UTF-8 stays as it is.
    File,
    // A drive (program text from DriveBytesToText, one character per drive byte): only
    // printable ASCII stays; every other character shows as \xHH of its drive byte.
    Drive,
};

// C0 controls, DEL, C1 controls and bytes that are not UTF-8 become \xHH (for a character
// \xHH of its code when it is below 0x100, else \u{HHHH}); a backslash stays as it is.
std::string EscapeUnprintable(std::string_view text, ETextOrigin origin);

}  // namespace platform
