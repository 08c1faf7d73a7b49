// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Trace.h"

#include <cstdio>

namespace cli {

namespace {

// Renders one SCSI attempt as a single line of text: drive letter, command bytes, direction, data
// length, outgoing data and outcome. FormatTraceLine appends these in order, and AppendHex writes
// each byte as two uppercase digits, so 10 becomes "0A".
void AppendHex(std::string& line, std::uint8_t byte) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    line += hex;
}

}  // namespace

std::string FormatTraceLine(const platform::ScsiAttempt& attempt) {
    std::string line = "scsi ";
    // A zero letter would put a null character in the text, so "-" takes its place.
    line.push_back(attempt.letter != 0 ? attempt.letter : '-');
    line += ":";
    for (std::uint8_t byte : attempt.cdb) {
        line += " ";
        AppendHex(line, byte);
    }
    switch (attempt.direction) {
        case platform::SCSI_IOCTL_DATA_OUT:
            line += " out ";
            break;
        case platform::SCSI_IOCTL_DATA_IN:
            line += " in ";
            break;
        default:
            line += " none ";
            break;
    }
    line += std::to_string(attempt.data.size());
    if (attempt.direction == platform::SCSI_IOCTL_DATA_OUT) {
        std::size_t used = attempt.data.size();
        // Trailing zeros are left out of the dump, while the length printed before still counts
        // them: 01 00 05 00 00 shows as "5 data=01 00 05". Data that is all zeros, or empty, shows
        // as "-".
        while (used > 0 && attempt.data[used - 1] == 0) {
            --used;
        }
        line += " data=";
        if (used == 0) {
            line += "-";
        }
        for (std::size_t i = 0; i < used; ++i) {
            if (i > 0) {
                line += " ";
            }
            AppendHex(line, attempt.data[i]);
        }
    }
    const platform::ScsiOutcome& outcome = attempt.outcome;
    if (outcome.kind == platform::ScsiOutcome::Kind::Refused) {
        line += " -> refused";
        if (outcome.reason != nullptr && outcome.reason[0] != '\0') {
            line += " (";
            line += outcome.reason;
            line += ")";
        }
    } else if (outcome.scsiStatus == platform::kScsiStatusGood) {
        line += " -> good";
    } else {
        // In fixed-format sense data, byte 2 holds the sense key and bytes 12 and 13 the
        // additional code and its qualifier, giving for example "check 05/24/00".
        line += " -> check ";
        AppendHex(line, outcome.sense[2]);
        line += "/";
        AppendHex(line, outcome.sense[12]);
        line += "/";
        AppendHex(line, outcome.sense[13]);
    }
    return line;
}

}  // namespace cli
