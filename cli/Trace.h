// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of the command trace for each command attempt.
#include <string>

#include "platform/scsi/ScsiTransport.h"

namespace cli {

// "scsi D: 3B 01 FA 00 00 00 00 01 00 00 00 00 out 256 data=0C 00 01 -> good"
std::string FormatTraceLine(const platform::ScsiAttempt& attempt);

}  // namespace cli
