// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text from a drive or a file made safe to show on a terminal or in a window: nothing in it
// can move the cursor, colour the screen, ring the bell or break a line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class ETextOrigin {
    // UTF-8 text: a file the user chose (profile messages), what the system says (sysfs names):
    // printable UTF-8 stays as it is.
    File,
    // A drive (program text from DriveBytesToText, one character per drive byte): only
    // printable ASCII stays; every other character shows as \xHH of its drive byte.
    Drive,
};

// C0 controls, DEL, C1 controls, the bidirectional formatting controls, the line and paragraph
// separators and bytes that are not UTF-8 become \xHH (for a character \xHH of its code when it
// is below 0x100, else \u{HHHH}); a backslash stays as it is.
std::string EscapeUnprintable(std::string_view text, ETextOrigin origin);

// The length of the UTF-8 sequence at text[at] (1 to 4) with its code point in code; 0 when the
// bytes there are no UTF-8 character (a stray byte, a cut-off, overlong or surrogate form).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& code);

// Characters that are never shown as they stand: they act on the terminal or on the text around
// them instead (C0, DEL, C1; the bidirectional formatting controls U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069; the line and paragraph separators U+2028, U+2029).
bool IsInvisibleControl(std::uint32_t code);

}  // namespace platform
