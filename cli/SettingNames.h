// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's words for the drive's settings, shared by settings and set.
#include <cstdint>

namespace cli {

// "persistent-quiet", "quiet", "performance" or "off" for a mode of the Advanced Quiet Drive
// Feature (any other code reads as "quiet").
const char* ReadingModeName(std::uint16_t mode);
// "high-speed", "advanced-quiet" or "off" for an entry of the reading-mode list.
const char* ReadingSelectionName(int selection);
// "on" or "off" for a switch.
const char* OnOff(bool on);

}  // namespace cli
