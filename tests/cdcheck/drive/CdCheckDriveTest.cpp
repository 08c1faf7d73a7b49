// SPDX-License-Identifier: GPL-3.0-or-later
// The CD check's drive operations on exact replies: command blocks, the blocks they send and
// how replies are decoded; what a failed command leaves alone.
#include "cdcheck/drive/CdCheckDrive.h"

#include <gtest/gtest.h>

#include "drive/ScsiDevice.h"
#include "platform/scsi/BigEndian.h"
#include "tests/support/ScriptedBackend.h"

namespace {

using testing_support::CScopedScriptedBackend;
using testing_support::SentCommand;

class CdCheckDriveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenDrive(device, 'D')); }
    // The reference points into the list of sent commands, so it should be read before the next
    // command is sent. At least one command must have been sent.
    const SentCommand& Last() const { return m_backend->sent.back(); }

    CScopedScriptedBackend m_backend;
    ScsiDevice device;  // after the backend it is opened on
};

// Copies the command block into a vector so that it can be compared with a literal in one step.
std::vector<std::uint8_t> Cdb(const SentCommand& command) {
    return {command.cdb.begin(), command.cdb.end()};
}

TEST_F(CdCheckDriveTest, TrayAndInspectionStateCommands) {
    EjectTray(device);
    // In this START STOP UNIT command the 0x02 in byte 4 sets the load/eject bit and leaves the
    // start bit clear, which opens the tray. No data is transferred, hence the unspecified
    // direction.
    EXPECT_EQ(Cdb(Last()), (std::vector<std::uint8_t>{0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Last().direction, platform::SCSI_IOCTL_DATA_UNSPECIFIED);
    LockTray(device);
    EXPECT_EQ(Last().cdb[0], 0x1E);
    EXPECT_EQ(Last().cdb[4], 1);
    UnlockTray(device);
    EXPECT_EQ(Last().cdb[4], 0);

    // The buffer is filled with a pattern first, so a byte that the function forgets to clear
    // shows up as 0xEE in the block it sends.
    GetCommandBuffers(device).outBuffer.fill(0xEE);
    SetInspectionState(device, wire::kInspectionMeasuring);
    EXPECT_EQ(Cdb(Last()),
              (std::vector<std::uint8_t>{0x3B, 0x02, 0xE1, 0, 0, 0, 0, 0, 0x20, 0, 0, 0}));
    // The length matches the 0x20 in byte 8 of the command, 32 bytes, and everything not set here
    // must be zero.
    std::vector<std::uint8_t> block(32, 0);
    block[0] = 0x91;
    block[1] = 0x60;
    block[2] = 1;
    EXPECT_EQ(Last().dataOut, block);
}

TEST_F(CdCheckDriveTest, ProbeDecodesBothFiguresOrLeavesThemAlone) {
    std::vector<std::uint8_t> reply(32, 0);
    // The figures are fixed-point numbers, high byte first, with different scales: bytes 3 to 6
    // are divided by 16384, so 24576 gives 1.5, and bytes 7 to 10 by 8192, so 9175 gives about
    // 1.12.
    platform::WriteBe32(reply, 3, 24576);  // 1.5 x 16384
    platform::WriteBe32(reply, 7, 9175);   // 9175 / 8192
    m_backend->Reply({0x3C, 0x02, 0xE0}, reply, 1);
    double f1 = 0.0;
    double f2 = 0.0;
    ASSERT_TRUE(ProbeDiscGeometry(device, 0x0012ABCD, f1, f2));
    EXPECT_DOUBLE_EQ(f1, 1.5);
    EXPECT_DOUBLE_EQ(f2, 9175.0 / 8192.0);
    // The probe sends a write and then reads the answer, so the write is the last command but one.
    const SentCommand& write = m_backend->sent[m_backend->sent.size() - 2];
    EXPECT_EQ(Cdb(write),
              (std::vector<std::uint8_t>{0x3B, 0x02, 0xE0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0}));
    std::vector<std::uint8_t> block(32, 0);
    block[0] = 'P';
    block[1] = 'T';
    platform::WriteBe32(block, 5, 0x0012ABCD);
    block[12] = 1;
    EXPECT_EQ(write.dataOut, block);

    // Either command failing leaves the figures as they were.
    for (std::uint8_t failing : {0x3B, 0x3C}) {
        m_backend->Fail({failing, 0x02, 0xE0}, 0x04, 0x09, 0x02, 1);
        // Both figures start at a marker value, so a change made before the failure was noticed
        // would show. This covers a failing write as well as a failing read.
        f1 = f2 = 7.0;
        EXPECT_FALSE(ProbeDiscGeometry(device, 0x1000, f1, f2));
        EXPECT_EQ(f1, 7.0);
        EXPECT_EQ(f2, 7.0);
    }
}

TEST_F(CdCheckDriveTest, ControlBlockCarriesTheCalibrationAddressItIsGiven) {
    GetCommandBuffers(device).outBuffer.fill(0xEE);  // whatever the buffer held before
    ASSERT_TRUE(WriteMeasurementControl(device, wire::kMeasurementEnd, 0x00017000, 0xABCD));
    EXPECT_EQ(Cdb(Last()),
              (std::vector<std::uint8_t>{0x3B, 0x02, 0xE6, 0x30, 0, 0, 0, 0, 0x20, 0, 0, 0}));
    std::vector<std::uint8_t> block(32, 0);
    block[0] = 0xFF;
    block[1] = 0x02;
    block[2] = wire::kMeasurementEnd;
    // The address fills bytes 3 to 6, high byte first: 0x00017000 becomes 00 01 70 00. The last
    // argument follows in the same order, 0xABCD as AB and CD.
    platform::WriteBe32(block, 3, 0x00017000);
    block[7] = 0xAB;
    block[8] = 0xCD;
    block[14] = 0x26;
    EXPECT_EQ(Last().dataOut, block);
}

TEST_F(CdCheckDriveTest, SampleReplyFieldsAndFlags) {
    struct S_CASE {
        std::uint32_t position;
        std::uint16_t metricX;
        std::uint16_t metricY;
        std::uint8_t hasPosition;
        std::uint8_t hasMetrics;
    };
    // All bits set means that a value is absent. 0xFFFFFFFF clears hasPosition, and 0xFFFF in
    // either metric clears hasMetrics, even when the other one is good. A position of 0 is a real
    // position and keeps its flag.
    for (const S_CASE& c : {S_CASE{0x1234, 1200, 50, 1, 1}, S_CASE{0xFFFFFFFF, 1200, 50, 0, 1},
                            S_CASE{0, 0xFFFF, 50, 1, 0}, S_CASE{0, 1200, 0xFFFF, 1, 0}}) {
        std::vector<std::uint8_t> reply(64, 0);
        platform::WriteBe16(reply, 4, 26);
        platform::WriteBe16(reply, 14, 16);
        platform::WriteBe32(reply, 18, 123456);
        platform::WriteBe32(reply, 22, c.position);
        // The reply holds metricY before metricX, at bytes 60 and 62, the last four of the 64.
        // Different values in the two catch a swap.
        platform::WriteBe16(reply, 60, c.metricY);
        platform::WriteBe16(reply, 62, c.metricX);
        m_backend->Reply({0x3C, 0x02, 0xE6}, reply, 1);
        S_RAW_DATA sample{};
        ASSERT_TRUE(ReadMeasurementSample(device, sample));
        EXPECT_EQ(Cdb(Last()),
                  (std::vector<std::uint8_t>{0x3C, 0x02, 0xE6, 0x30, 0, 0, 0, 0, 0x40, 0, 0, 0}));
        EXPECT_EQ(sample.primaryCount, 26);
        EXPECT_EQ(sample.secondaryCount, 16);
        EXPECT_EQ(sample.address, 123456u);
        EXPECT_EQ(sample.metricX, c.metricX);
        // The raw value is passed on even when it is the absent marker, so a caller has to look at
        // the flag before using it.
        EXPECT_EQ(sample.metricY, c.metricY);
        EXPECT_EQ(sample.hasPosition, c.hasPosition);
        EXPECT_EQ(sample.hasMetrics, c.hasMetrics);
    }
    m_backend->Fail({0x3C, 0x02, 0xE6}, 0x03, 0x11, 0x00, 1);
    S_RAW_DATA sample{};
    // Marker values again: a failed read must return false and leave the caller's sample as it
    // was, not cleared or half filled.
    sample.address = 77;
    sample.primaryCount = 5;
    EXPECT_FALSE(ReadMeasurementSample(device, sample));
    EXPECT_EQ(sample.address, 77u);
    EXPECT_EQ(sample.primaryCount, 5);
}

}  // namespace
