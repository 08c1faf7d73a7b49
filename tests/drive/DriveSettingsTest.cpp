// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/DriveSettings.h"

#include <gtest/gtest.h>

#include "drive/ScsiDevice.h"
#include "tests/support/ScriptedBackend.h"

namespace {

using testing_support::CScopedScriptedBackend;
using testing_support::SentCommand;

// Exercises the settings queries and setters against a scripted backend: a test queues a settings
// block or a failure, calls functions on the open device, then checks the decoded value or the
// commands recorded in sent. The fixture opens drive D before a test and closes it afterwards, so
// the backend and device are fresh each time. SetBlock feeds the read side and ModeBytes condenses
// the write side. Because sent accumulates, a test that checks several rounds has to clear it
// between them.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenDrive(device, 'D')); }
    void TearDown() override { CloseDrive(device); }

    // Replaces the scripted replies with one 256-byte block, zero except at the given offsets,
    // which must be 0 to 255. Clearing the replies first keeps older bytes out: after {{2, 7}, {3,
    // 9}}, the call {{2, 3}} leaves byte 3 at 0.
    void SetBlock(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
        std::vector<std::uint8_t> block(256, 0);
        for (auto [offset, value] : bytes) block[offset] = value;
        m_backend->replies.clear();
        m_backend->Reply({0x3C, 0x01, 0xF4}, block);
    }
    // Mode byte of each speed-mode command sent.
    std::vector<std::uint8_t> ModeBytes() const {
        std::vector<std::uint8_t> modes;
        for (const SentCommand& c : m_backend->sent) {
            if (c.cdb[0] == 0xBB)
                modes.push_back(c.cdb[10]);
        }
        return modes;
    }
    CScopedScriptedBackend m_backend;
    ScsiDevice device;  // after the backend it is opened on
};

TEST_F(SettingsTest, QueriesDecodeTheSettingsBlock) {
    // Byte 2 = 7 does not settle the mode alone: byte 3 then picks Performance (1) or Quiet (9).
    SetBlock({{2, 7}, {3, 1}});
    EXPECT_EQ(GetReadingMode(device), kReadingModePerformance);
    SetBlock({{2, 7}, {3, 9}});
    EXPECT_EQ(GetReadingMode(device), kReadingModeQuiet);
    SetBlock({{2, 3}});
    EXPECT_EQ(GetReadingMode(device), kReadingModePersistentQuiet);
    // Byte 41 = 1 wins over the 2 in byte 2. With byte 41 at 0, byte 2 = 1 gives the quiet
    // feature.
    SetBlock({{41, 1}, {2, 2}});
    EXPECT_EQ(GetReadingModeSelection(device), kReadingSelectionHighSpeed);
    SetBlock({{41, 2}});
    EXPECT_EQ(GetReadingModeSelection(device), kReadingSelectionOff);
    SetBlock({{2, 1}});
    EXPECT_EQ(GetReadingModeSelection(device), kReadingSelectionQuietFeature);
    SetBlock({{4, 1}, {5, 0xFE}});
    EXPECT_EQ(GetAmbrisaMode(device), kAmbrisaPerfect);
    SetBlock({{4, 1}, {5, 0x08}});
    EXPECT_EQ(GetAmbrisaMode(device), kAmbrisaMaster);
    // Equality with 1 for most flags, non-zero for the real-time ones.
    SetBlock({{17, 2}, {20, 2}, {24, 2}, {26, 2}, {28, 2}, {29, 3}, {11, 9}, {13, 4}});
    // The value 2 at offsets 17, 20, 24 and 26 separates the two readings: a plain non-zero test
    // would return true for these four.
    EXPECT_FALSE(IsPeakPowerReducerOn(device));
    EXPECT_FALSE(IsSmoothTrayLoadingOn(device));
    EXPECT_FALSE(IsLedOffOn(device));
    EXPECT_FALSE(IsBdrHighSpeedRecordingOn(device));
    EXPECT_TRUE(IsRealTimeAmbrisaOn(device));
    EXPECT_TRUE(IsRealTimeAmbrisaSupported(device));
    EXPECT_EQ(GetBdWriteMode(device), 9);
    EXPECT_EQ(GetDvdWriteMode(device), 4);
}

TEST_F(SettingsTest, FailedReadDecodesAsZeroBlock) {
    // Without a repeat count the failure keeps answering, so all five queries meet it. Their
    // return values alone cannot tell a failed read from a block of zeros.
    m_backend->Fail({0x3C}, 2, 0x3A, 0);
    EXPECT_EQ(GetReadingMode(device), kReadingModeOff);
    EXPECT_EQ(GetReadingModeSelection(device), kReadingSelectionOff);
    EXPECT_EQ(GetAmbrisaMode(device), kAmbrisaOff);
    EXPECT_FALSE(IsRealTimeAmbrisaSupported(device));
    EXPECT_EQ(GetBdWriteMode(device), 0);
}

TEST_F(SettingsTest, EveryQueryReadsTheBlockAnew) {
    IsLedOffOn(device);
    IsLedOffOn(device);
    ASSERT_EQ(m_backend->sent.size(), 2u);
    // Bytes 6 to 8 hold the length, high byte first: 00 01 00 is 256.
    EXPECT_EQ(m_backend->sent[0].cdb, MakeCdb({0x3C, 0x01, 0xF4, 0, 0, 0, 0, 0x01}));
    EXPECT_EQ(m_backend->sent[0].length, 256u);
}

TEST_F(SettingsTest, SpeedModeBytes) {
    // A mode byte is 0x80, plus 0x40 when saving, plus the mode code: Quiet saved is 0x80 + 0x40 +
    // 2 = 0xC2. Preselecting sends the code one below the target, wrapping from 0 to 3, so Quiet
    // gives 0x81 and Off gives 0x83.
    SetReadingMode(device, kReadingModeQuiet, true);
    PreselectReadingMode(device, kReadingModeQuiet);
    SetReadingMode(device, kReadingModeOff, false);
    PreselectReadingMode(device, kReadingModeOff);
    PreselectReadingMode(device, kReadingModePerformance);
    PreselectReadingMode(device, kReadingModePersistentQuiet);
    SendSpeedModeCommand(device, true, 0x01);
    EXPECT_EQ(ModeBytes(), (std::vector<std::uint8_t>{0xC2, 0x81, 0x80, 0x83, 0x80, 0x82, 0xC1}));
    const SentCommand& first = m_backend->sent[0];
    EXPECT_EQ(first.cdb, MakeCdb({0xBB, 0, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0xC2}));
    EXPECT_EQ(first.direction, platform::SCSI_IOCTL_DATA_UNSPECIFIED);
    EXPECT_EQ(first.length, 0u);
}

TEST_F(SettingsTest, ZeroBlockPrecedesPagesEightToThirteen) {
    SetWriteModes(device, 2, 4, false);
    ASSERT_EQ(m_backend->sent.size(), 2u);
    for (const SentCommand& c : m_backend->sent) {
        EXPECT_EQ(c.cdb, MakeCdb({0x3B, 0x01, 0xFA, 0, 0, 0, 0, 0x01}));
        EXPECT_EQ(c.direction, platform::SCSI_IOCTL_DATA_OUT);
        ASSERT_EQ(c.dataOut.size(), 256u);
    }
    EXPECT_EQ(std::count(m_backend->sent[0].dataOut.begin(), m_backend->sent[0].dataOut.end(), 0),
              256);
    const auto& page = m_backend->sent[1].dataOut;
    EXPECT_EQ(std::vector<std::uint8_t>(page.begin(), page.begin() + 5),
              (std::vector<std::uint8_t>{0x09, 0x00, 0x02, 0x04, 0x00}));
    EXPECT_EQ(std::count(page.begin() + 5, page.end(), 0), 251);
}

TEST_F(SettingsTest, AmbrisaPageIsWrittenOnceWithItsParameters) {
    // Page bytes 5 and 6 are save then real time, the reverse of the argument order. The unlisted
    // mode 0x1234 is written as Perfect Mode.
    struct Case {
        std::uint16_t mode;
        bool realTime, save;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {kAmbrisaOff, true, false, {0x01, 0x80, 0, 0, 0, 0, 1}},
        {kAmbrisaMaster, false, true, {0x01, 0x80, 1, 0x08, 0x40, 1, 0}},
        {kAmbrisaPerfect, true, true, {0x01, 0x80, 1, 0xFE, 0x01, 1, 1}},
        {0x1234, false, false, {0x01, 0x80, 1, 0xFE, 0x01, 0, 0}},
    };
    for (const Case& c : cases) {
        m_backend->sent.clear();
        SetAmbrisaMode(device, c.mode, c.realTime, c.save);
        ASSERT_EQ(m_backend->sent.size(), 1u);
        const auto& page = m_backend->sent[0].dataOut;
        EXPECT_EQ(std::vector<std::uint8_t>(page.begin(), page.begin() + 7), c.bytes);
    }
}

TEST_F(SettingsTest, ReadingModeChangePreselectsOnlyWhenSaving) {
    // The high speed page goes out before the speed modes, and saving adds the preselect byte 0x80
    // ahead of the final 0xC1.
    ChangeReadingMode(device, false, kReadingModePerformance, true);
    EXPECT_EQ(ModeBytes(), (std::vector<std::uint8_t>{0x80, 0xC1}));
    EXPECT_EQ(m_backend->sent[1].dataOut[0], 0x08);
    EXPECT_EQ(m_backend->sent[1].dataOut[3], 1);  // save flag
    m_backend->sent.clear();
    ChangeReadingMode(device, true, kReadingModeOff, false);
    EXPECT_EQ(m_backend->Opcodes(), (std::vector<std::uint8_t>{0x3B, 0x3B, 0xBB}));
    EXPECT_EQ(m_backend->sent[1].dataOut[2], 1);
    EXPECT_EQ(ModeBytes(), (std::vector<std::uint8_t>{0x80}));
}

TEST_F(SettingsTest, FactoryResetSendsSixteenCommandsInOrder) {
    EXPECT_TRUE(RestoreFactoryDefaults(device));
    // One speed-mode command, eight pages and seven zero blocks make 16; page 0x01 goes without a
    // zero block.
    ASSERT_EQ(m_backend->sent.size(), 16u);
    EXPECT_EQ(m_backend->sent[0].cdb[10], 0xC2);
    std::vector<std::vector<std::uint8_t>> pages;
    // Starts at 1 because the speed-mode command carries no data, so data[0] would not exist.
    for (std::size_t i = 1; i < m_backend->sent.size(); ++i) {
        const auto& data = m_backend->sent[i].dataOut;
        if (data[0] != 0)
            pages.push_back(std::vector<std::uint8_t>(data.begin(), data.begin() + 7));
    }
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0x01, 0x80, 0, 0, 0, 1, 0}, {0x0B, 0, 0, 1, 0, 0, 0}, {0x0A, 0, 0, 1, 0, 0, 0},
        {0x0C, 0, 0, 1, 0, 0, 0},    {0x0D, 0, 0, 1, 0, 0, 0}, {0x09, 0, 0, 0, 1, 0, 0},
        {0x08, 0, 0, 1, 0, 0, 0},    {0x0B, 0, 0, 1, 0, 0, 0}};
    EXPECT_EQ(pages, expected);
}

}  // namespace
