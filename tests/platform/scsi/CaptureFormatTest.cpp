// SPDX-License-Identifier: GPL-3.0-or-later
// A capture says which format it is written in; only this program's format is read, so a
// capture of another version is refused instead of being replayed as if it were this one.
#include <gtest/gtest.h>

#include <string>

#include "platform/scsi/ScsiCapture.h"

namespace {

std::string Header(const std::string& format) {
    return R"({"capture":"halvern-drive capture",)" + format +
           R"("program":"halvern-drive","devices":[{"letter":"D","node":"emulated:D"}]})";
}

TEST(CaptureFormatTest, OnlyThisFormatIsRead) {
    platform::S_CAPTURE_HEADER header;
    std::string error;
    ASSERT_TRUE(platform::ParseCaptureHeader(Header(R"("format":1,)"), header, error)) << error;
    ASSERT_EQ(header.devices.size(), 1u);
    EXPECT_EQ(header.devices[0].entry.letter, 'D');

    for (const std::string format :
         {R"("format":0,)", R"("format":2,)", R"("format":10,)", R"("format":"1",)",
          R"("format":1.5,)", R"("format":-1,)", R"("format":null,)", ""}) {
        SCOPED_TRACE(format);
        error.clear();
        EXPECT_FALSE(platform::ParseCaptureHeader(Header(format), header, error));
        EXPECT_EQ(error, "format: not 1");
    }
    // What the program writes is what it reads.
    platform::S_CAPTURE_HEADER written;
    written.program = "halvern-drive";
    ASSERT_TRUE(platform::ParseCaptureHeader(platform::FormatCaptureHeader(written), header, error))
        << error;
}

}  // namespace
