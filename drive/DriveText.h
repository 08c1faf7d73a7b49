// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns drive bytes into program text (UTF-8): each byte is one character, as a single-byte
// code page would show it, so any byte sequence gives valid text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Bytes [first, first + maxCount) up to the first zero byte.
std::string DriveBytesToText(std::span<const std::uint8_t> bytes, std::size_t first,
                             std::size_t maxCount);
// Appends one drive byte as a character.
void AppendDriveChar(std::string& text, std::uint8_t byte);
