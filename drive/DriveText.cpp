// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DriveText.h"

// Bytes from 0x80 up become two UTF-8 bytes: 0xE9 turns into 0xC3 0xA9.
void AppendDriveChar(std::string& text, std::uint8_t byte) {
    if (byte < 0x80) {
        text.push_back(static_cast<char>(byte));
    } else {
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
}

std::string DriveBytesToText(std::span<const std::uint8_t> bytes, std::size_t first,
                             std::size_t maxCount) {
    std::string text;
    // Both limits apply, so a range running past the end is cut short and a start beyond it gives
    // empty text.
    for (std::size_t i = first; i < first + maxCount && i < bytes.size(); ++i) {
        if (bytes[i] == 0) {
            break;
        }
        AppendDriveChar(text, bytes[i]);
    }
    return text;
}
