// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/drive-gadget/FunctionFs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Uses at(), so a block that is too short throws and fails the test instead of reading past its
// end.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes.at(offset) | (bytes.at(offset + 1) << 8) | (bytes.at(offset + 2) << 16) |
           (static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24);
}

// The kernel walks the block by each descriptor's own length; so does this test.
TEST(FunctionFsTest, DescriptorBlockHoldsOneBulkOnlyInterfacePerSpeed) {
    const std::vector<std::uint8_t> block = gadget::BuildDescriptorBlock();
    // The header is five 32-bit words: magic, total length, flags and one descriptor count per
    // speed. The reads below and the walk from offset 20 depend on it.
    ASSERT_GE(block.size(), 20u);
    EXPECT_EQ(Le32(block, 0), 3u);  // descriptors, version 2
    EXPECT_EQ(Le32(block, 4), block.size());
    // Full speed is flag 1 and high speed flag 2, so both together give 3.
    EXPECT_EQ(Le32(block, 8), 3u);  // full and high speed
    EXPECT_EQ(Le32(block, 12), 3u);
    EXPECT_EQ(Le32(block, 16), 3u);

    struct Seen {
        std::uint8_t type;
        std::uint8_t address;
        unsigned maxPacket;
    };
    std::vector<Seen> seen;
    std::size_t offset = 20;
    while (offset < block.size()) {
        const std::uint8_t length = block[offset];
        // A length of at least 2 covers the type byte read next and keeps the walk moving; a zero
        // length would loop forever.
        ASSERT_GE(length, 2) << "at " << offset;
        ASSERT_LE(offset + length, block.size());
        if (block[offset + 1] == 4) {  // interface
            ASSERT_EQ(length, 9);
            EXPECT_EQ(block[offset + 4], 2);     // endpoints
            EXPECT_EQ(block[offset + 5], 0x08);  // mass storage
            EXPECT_EQ(block[offset + 6], 0x06);  // SCSI transparent
            EXPECT_EQ(block[offset + 7], 0x50);  // Bulk-Only
            seen.push_back({4, 0, 0});
        } else {
            // Anything that is not an interface must be a 7-byte endpoint descriptor; its packet
            // size is in bytes 4 and 5, low byte first.
            ASSERT_EQ(length, 7);
            EXPECT_EQ(block[offset + 3], 0x02);  // bulk
            seen.push_back({block[offset + 1], block[offset + 2],
                            static_cast<unsigned>(block[offset + 4] | (block[offset + 5] << 8))});
        }
        offset += length;
    }
    // Two speeds with an interface and two endpoints each.
    ASSERT_EQ(seen.size(), 6u);
    const unsigned packets[] = {64, 512};
    // Each speed takes three entries in the order interface, IN, OUT, so high speed starts at
    // index 3 and its OUT endpoint is entry 5.
    for (std::size_t speed = 0; speed < 2; ++speed) {
        EXPECT_EQ(seen[3 * speed].type, 4);
        EXPECT_EQ(seen[3 * speed + 1].type, 5);
        EXPECT_EQ(seen[3 * speed + 1].address, 0x81);
        EXPECT_EQ(seen[3 * speed + 1].maxPacket, packets[speed]);
        EXPECT_EQ(seen[3 * speed + 2].address, 0x02);
        EXPECT_EQ(seen[3 * speed + 2].maxPacket, packets[speed]);
    }
}

TEST(FunctionFsTest, StringBlockHoldsTheInterfaceNameInEnglish) {
    const std::vector<std::uint8_t> block = gadget::BuildStringBlock("Halvern drive C");
    // The 16-byte header and 2-byte language code make 18; the 15 characters of the name and its
    // closing zero make 16.
    ASSERT_EQ(block.size(), 18u + 16u);
    EXPECT_EQ(Le32(block, 0), 2u);
    EXPECT_EQ(Le32(block, 4), block.size());
    EXPECT_EQ(Le32(block, 8), 1u);
    EXPECT_EQ(Le32(block, 12), 1u);
    EXPECT_EQ(block[16], 0x09);
    EXPECT_EQ(block[17], 0x04);
    EXPECT_EQ(std::string(block.begin() + 18, block.end() - 1), "Halvern drive C");
    EXPECT_EQ(block.back(), 0);
}

}  // namespace
