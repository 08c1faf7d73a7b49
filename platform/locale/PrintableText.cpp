// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/locale/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// Turns text into a form that can be shown by walking it one character at a time. ASCII is settled
// by its byte value alone; anything else goes through the UTF-8 decoder, whose length says how far
// to advance, while a result of 0 means that a single raw byte is escaped and decoding resumes at
// the next one. The decoded code point then decides, with the text's origin, between copying the
// original bytes and writing a hexadecimal escape.
void AppendHex(std::string& out, std::uint32_t value) {
    char text[16];
    if (value < 0x100) {
        std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(value));
    } else {
        std::snprintf(text, sizeof text, "\\u{%04X}", static_cast<unsigned>(value));
    }
    out += text;
}

}  // namespace

// The caller keeps at below text.size(). Use code only when the result is not 0, since a failed
// sequence may leave a partial value in it.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and those above 0xF4 only
    // values beyond Unicode, so they are refused here. That is why the overlong test below needs
    // just lengths 3 and 4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    // Overlong forms, surrogates and values beyond Unicode are not text.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

bool IsInvisibleControl(std::uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x061C || code == 0x200E ||
           code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

std::string EscapeUnprintable(std::string_view text, ETextOrigin origin) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) {
                AppendHex(out, byte);
            } else {
                out.push_back(static_cast<char>(byte));
            }
            ++at;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = DecodeUtf8(text, at, code);
        if (length == 0) {
            AppendHex(out, byte);  // not UTF-8: the raw byte
            ++at;
            continue;
        }
        // Drive text escapes the code point, not its UTF-8 bytes: C3 A9 shows as \xE9, one escape
        // for one drive byte.
        if (origin == ETextOrigin::Drive || IsInvisibleControl(code)) {
            AppendHex(out, code);
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

}  // namespace platform
