// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/drive-gadget/BulkOnly.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// The CBW usb-storage sends for INQUIRY with 36 bytes: tag 0x0A0B0C0D, data in.
std::vector<std::uint8_t> InquiryCbw() {
    // The rest of the block is zero. (Resizing a shorter vector instead makes GCC 12 warn of
    // an out-of-bounds copy, -Warray-bounds, that does not happen.)
    const std::array<std::uint8_t, gadget::kCbwLength> cbw = {
        0x55, 0x53, 0x42, 0x43, 0x0D, 0x0C, 0x0B, 0x0A, 0x24, 0x00, 0x00,
        0x00, 0x80, 0x00, 0x06, 0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
    // The literal sets the first 21 bytes, through the allocation length 0x24 at offset 19; the
    // other ten are CDB padding.
    return {cbw.begin(), cbw.end()};
}

TEST(BulkOnlyTest, ParsesTheFieldsOfACommandBlock) {
    const auto block = gadget::ParseCommandBlock(InquiryCbw());
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->tag, 0x0A0B0C0Du);
    EXPECT_EQ(block->transferLength, 36u);
    EXPECT_TRUE(block->dataIn);
    EXPECT_EQ(block->lun, 0);
    ASSERT_EQ(block->cdbLength, 6);
    EXPECT_EQ(block->cdb[0], 0x12);
    EXPECT_EQ(block->cdb[4], 0x24);
    // Byte 6 lies past the 6-byte command, so the parser does not copy it and it keeps the zero
    // default.
    EXPECT_EQ(block->cdb[6], 0x00);

    // A data-out block of 256 bytes with a 12-byte command and LUN 1.
    std::vector<std::uint8_t> out = InquiryCbw();
    // Bytes 8 to 11 hold the length with the low byte first: 00 01 00 00 is 0x00000100, or 256.
    // Byte 8 must be cleared, as INQUIRY left 0x24 there.
    out[8] = 0x00;
    out[9] = 0x01;
    out[12] = 0x00;
    out[13] = 0x01;
    out[14] = 12;
    // The command starts at offset 15, so its twelfth byte is at 15 + 11 = 26 and comes out as
    // cdb[11].
    out[26] = 0x7E;  // the command's last byte
    const auto outBlock = gadget::ParseCommandBlock(out);
    ASSERT_TRUE(outBlock.has_value());
    EXPECT_EQ(outBlock->transferLength, 256u);
    EXPECT_FALSE(outBlock->dataIn);
    EXPECT_EQ(outBlock->lun, 1);
    EXPECT_EQ(outBlock->cdb[11], 0x7E);
}

// Each case spoils one thing in a packet that otherwise parses, so a refusal can only come from
// that one rule.
TEST(BulkOnlyTest, RefusesPacketsThatAreNotValidAndMeaningful) {
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
        std::size_t length;
    };
    // The two length cases write 0x55 over the same 0x55, which leaves the contents valid and only
    // the size wrong.
    const Case cases[] = {
        {"short packet", 0, 0x55, gadget::kCbwLength - 1},
        {"long packet", 0, 0x55, gadget::kCbwLength + 1},
        {"signature", 3, 0x44, gadget::kCbwLength},
        {"reserved flag bit", 12, 0x81, gadget::kCbwLength},
        {"reserved LUN bits", 13, 0x10, gadget::kCbwLength},
        {"no command", 14, 0, gadget::kCbwLength},
        {"command of 17 bytes", 14, 17, gadget::kCbwLength},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> packet = InquiryCbw();
        // The byte is set before the resize, while the packet still has its full 31 bytes and
        // every offset in the table exists.
        packet[c.offset] = c.value;
        packet.resize(c.length, 0);
        EXPECT_FALSE(gadget::ParseCommandBlock(packet).has_value()) << c.name;
    }
    // The upper limit itself is accepted: 16 passes where 17 was refused above.
    std::vector<std::uint8_t> longest = InquiryCbw();
    longest[14] = 16;
    EXPECT_TRUE(gadget::ParseCommandBlock(longest).has_value());
}

TEST(BulkOnlyTest, StatusCarriesTagResidueAndStatusLittleEndian) {
    const gadget::StatusWrapper csw =
        gadget::BuildStatus(0x01020304, 0x00000130, gadget::ECswStatus::Failed);
    // After the four signature bytes come the tag 0x01020304 as 04 03 02 01, the residue 0x130 as
    // 30 01 00 00, and Failed as 1.
    const gadget::StatusWrapper expected = {0x55, 0x53, 0x42, 0x53, 0x04, 0x03, 0x02,
                                            0x01, 0x30, 0x01, 0x00, 0x00, 0x01};
    EXPECT_EQ(csw, expected);
    EXPECT_EQ(gadget::BuildStatus(7, 0, gadget::ECswStatus::PhaseError)[12], 2);
}

}  // namespace
