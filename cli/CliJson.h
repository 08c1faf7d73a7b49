// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pieces of the JSON contract that several commands print.
#include <nlohmann/json.hpp>
#include <string>

#include "drive/DriveClaim.h"

namespace cli {

// One line of JSON; text from a drive that is no valid UTF-8 is replaced, never fatal.
std::string JsonLine(const nlohmann::ordered_json& value);

// The drive is busy: who holds it, where the system tells; description is the message
// (busy.Describe() unless another lock of the drive was the busy one).
nlohmann::ordered_json BusyJson(const S_DRIVE_BUSY& busy, const std::string& description);
inline nlohmann::ordered_json BusyJson(const S_DRIVE_BUSY& busy) {
    return BusyJson(busy, busy.Describe());
}

}  // namespace cli
