// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Trace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using cli::FormatTraceLine;
using platform::ScsiOutcome;

// Each check makes one command attempt by hand and compares the whole text line that
// FormatTraceLine builds from it, so no drive, backend or clock takes part. The helper fills in
// drive letter D unless told otherwise and passes the rest through unchanged. Together the cases
// fix the order of the parts: command bytes, direction with length, data for outgoing commands,
// then the outcome.
std::string Line(const platform::Cdb& cdb, int direction, std::vector<std::uint8_t> data,
                 const ScsiOutcome& outcome, char letter = 'D') {
    return FormatTraceLine(platform::ScsiAttempt{letter, cdb, direction, data, outcome});
}

TEST(TraceTest, LineFormats) {
    // The line leaves out the zeros after the last nonzero byte but keeps those before it: this
    // 256 byte page prints as "0C 00 01".
    std::vector<std::uint8_t> page(256, 0);
    page[0] = 0x0C;
    page[2] = 0x01;
    const platform::Cdb writePage = {0x3B, 0x01, 0xFA, 0, 0, 0, 0, 0x01, 0, 0, 0, 0};
    EXPECT_EQ(Line(writePage, platform::SCSI_IOCTL_DATA_OUT, page, ScsiOutcome::Good()),
              "scsi D: 3B 01 FA 00 00 00 00 01 00 00 00 00 out 256 data=0C 00 01 -> good");
    EXPECT_EQ(Line(writePage, platform::SCSI_IOCTL_DATA_OUT, std::vector<std::uint8_t>(256, 0),
                   ScsiOutcome::Good()),
              "scsi D: 3B 01 FA 00 00 00 00 01 00 00 00 00 out 256 data=- -> good");
    const platform::Cdb clear = {0x3B, 0x02, 0xF5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Line(clear, platform::SCSI_IOCTL_DATA_OUT, {}, ScsiOutcome::Good()),
              "scsi D: 3B 02 F5 00 00 00 00 00 00 00 00 00 out 0 data=- -> good");
    // Incoming data shows its length only: none of the 34 bytes of 0xAB appear.
    const platform::Cdb discInfo = {0x51, 0, 0, 0, 0, 0, 0, 0, 0x22, 0, 0, 0};
    EXPECT_EQ(Line(discInfo, platform::SCSI_IOCTL_DATA_IN, std::vector<std::uint8_t>(34, 0xAB),
                   ScsiOutcome::Check(0x02, 0x3A, 0x01), 'E'),
              "scsi E: 51 00 00 00 00 00 00 00 22 00 00 00 in 34 -> check 02/3A/01");
    const platform::Cdb speed = {0xBB, 0, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0xC2, 0};
    EXPECT_EQ(Line(speed, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {},
                   ScsiOutcome::Refuse(1, "SG_IO: EPERM")),
              "scsi D: BB 00 00 00 FE 00 00 00 00 00 C2 00 none 0 -> refused (SG_IO: EPERM)");
    // An empty reason drops the brackets too.
    EXPECT_EQ(Line(speed, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {}, ScsiOutcome::Refuse(0, "")),
              "scsi D: BB 00 00 00 FE 00 00 00 00 00 C2 00 none 0 -> refused");
}

}  // namespace
