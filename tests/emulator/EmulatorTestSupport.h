// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for scripting an emulated drive with real command blocks on a manual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "emulator/EmulatedDrive.h"
#include "emulator/EmulatorProfile.h"
#include "platform/clock/Clock.h"
#include "platform/scsi/ScsiTransport.h"
#include "tests/support/TempFolder.h"

namespace emu_test {

// Builds command blocks and data pages, sends them to an emulated drive in one of three data
// directions, and turns the outcome into short text that tests can compare. The fixture owns one
// drive on a manual clock and builds its settings and page helpers on the same send functions, so
// they go through real commands. Bytes not given for a command block stay zero.
inline platform::Cdb MakeCdb(std::initializer_list<std::uint8_t> bytes) {
    platform::Cdb cdb{};
    std::size_t i = 0;
    for (std::uint8_t byte : bytes) {
        cdb[i++] = byte;
    }
    return cdb;
}

struct S_REPLY {
    platform::ScsiOutcome outcome;
    std::vector<std::uint8_t> data;
    bool Good() const { return outcome.IsGood(); }
    // The whole of sense byte 2, flag bits included: sense 26/29/00 gives 0x26, not 0x06.
    std::uint8_t Key() const { return outcome.sense[2]; }
    std::uint8_t Asc() const { return outcome.sense[12]; }
    std::uint8_t Ascq() const { return outcome.sense[13]; }
};

// "KK/AA/QQ" of a CHECK CONDITION, "good" for GOOD, "refused" for a refusal.
inline std::string SenseText(const platform::ScsiOutcome& outcome) {
    // Tested first because a refusal carries no sense bytes worth printing.
    if (outcome.kind == platform::ScsiOutcome::Kind::Refused) {
        return "refused";
    }
    if (outcome.IsGood()) {
        return "good";
    }
    // Three two-digit hex numbers and two slashes take 8 characters plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%02X/%02X/%02X", outcome.sense[2], outcome.sense[12],
                  outcome.sense[13]);
    return text;
}

// The fill value lets a test tell bytes the drive wrote from bytes it left alone.
inline S_REPLY In(emu::CEmulatedDrive& drive, const platform::Cdb& cdb, std::size_t length,
                  std::uint8_t fill = 0) {
    S_REPLY reply{platform::ScsiOutcome::Good(), std::vector<std::uint8_t>(length, fill)};
    reply.outcome = drive.Execute(cdb, platform::SCSI_IOCTL_DATA_IN, reply.data);
    return reply;
}

// Takes the data by value, so the drive works on a copy and the caller's bytes stay unchanged.
inline platform::ScsiOutcome Out(emu::CEmulatedDrive& drive, const platform::Cdb& cdb,
                                 std::vector<std::uint8_t> data) {
    return drive.Execute(cdb, platform::SCSI_IOCTL_DATA_OUT, data);
}

inline platform::ScsiOutcome NoData(emu::CEmulatedDrive& drive, const platform::Cdb& cdb) {
    return drive.Execute(cdb, platform::SCSI_IOCTL_DATA_UNSPECIFIED, {});
}

// Common command blocks of the utility.
inline const platform::Cdb kReadSettings = MakeCdb({0x3C, 0x01, 0xF4, 0, 0, 0, 0, 0x01, 0x00});
// In the 0x3B and 0x3C blocks, bytes 6 to 8 hold the length, high byte first: 00 01 00 is 256
// here, and 00 00 30 is 48 in kReadIdentity. Callers size their buffers to match.
inline const platform::Cdb kWritePage = MakeCdb({0x3B, 0x01, 0xFA, 0, 0, 0, 0, 0x01, 0x00});
inline const platform::Cdb kReadIdentity = MakeCdb({0x3C, 0x02, 0xF1, 0, 0, 0, 0, 0, 0x30});
inline const platform::Cdb kInquiry = MakeCdb({0x12, 0, 0, 0, 0xFE});
inline const platform::Cdb kReadCounters = MakeCdb({0x3C, 0x02, 0xF5, 0, 0, 0, 0, 0, 0x20});
// The length bytes are left at zero, so this command carries no data.
inline const platform::Cdb kClearCounters = MakeCdb({0x3B, 0x02, 0xF5});
inline const platform::Cdb kQueryWrite = MakeCdb({0x3B, 0x02, 0xE1, 0, 0, 0, 0, 0, 0x20});
inline const platform::Cdb kQueryRead = MakeCdb({0x3C, 0x02, 0xE1, 0, 0, 0, 0, 0, 0x20});
// The length is in bytes 7 and 8: 0x22 is 34.
inline const platform::Cdb kDiscInformation = MakeCdb({0x51, 0, 0, 0, 0, 0, 0, 0, 0x22});
inline const platform::Cdb kTestUnitReady = MakeCdb({0x00});
// In byte 4, bit 1 asks for a tray move and bit 0 gives the direction: 2 ejects, 3 loads.
inline const platform::Cdb kEject = MakeCdb({0x1B, 0, 0, 0, 0x02});
inline const platform::Cdb kLoad = MakeCdb({0x1B, 0, 0, 0, 0x03});
inline const platform::Cdb kPrevent = MakeCdb({0x1E, 0, 0, 0, 0x01});
inline const platform::Cdb kAllow = MakeCdb({0x1E, 0, 0, 0, 0x00});

inline platform::Cdb SpeedModeCdb(std::uint8_t modeByte) {
    return MakeCdb({0xBB, 0, 0, 0, 0xFE, 0, 0, 0, 0, 0, modeByte});
}

// Pads with zeros to the 256 bytes that kWritePage announces.
inline std::vector<std::uint8_t> Page(std::initializer_list<std::uint8_t> head) {
    std::vector<std::uint8_t> page(256, 0);
    std::copy(head.begin(), head.end(), page.begin());
    return page;
}

// Stops at the end of the buffer, so a short reply gives a shorter string; zero bytes and spaces
// are kept.
inline std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t from,
                        std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
        text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
}

// High byte first: 01 2C gives 300. A position past the end throws through at().
inline std::uint16_t Be16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes.at(at) << 8 | bytes.at(at + 1));
}

// Each high byte is widened before the shift; as a plain int, a byte of 0x80 or more shifted by 24
// would reach the sign bit.
inline std::uint32_t Be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} << 24 | std::uint32_t{bytes.at(at + 1)} << 16 |
           std::uint32_t{bytes.at(at + 2)} << 8 | bytes.at(at + 3);
}

// One drive on a manual clock. The drive starts with its power-on attention cleared, so each
// test begins from a drive that has been talked to.
class CDriveFixture : public ::testing::Test {
protected:
    // Declared before the drive, so the drive is created and destroyed while this clock is in use.
    platform::CManualClock m_clock{platform::Milliseconds{100000}};
    platform::CScopedClock m_scopedClock{m_clock};
    std::unique_ptr<emu::CEmulatedDrive> m_pDrive;

    static emu::S_EMULATED_DRIVE_PROFILE MakeProfile(emu::ETimingMode timing) {
        emu::S_EMULATED_DRIVE_PROFILE profile = emu::BuiltInProfile().drives[0];
        // Keeps tests from sharing settings through a file.
        profile.savedSettingsFile.clear();
        profile.timing.mode = timing;
        return profile;
    }
    // Can be called again within a test: the new drive replaces the old one, and references from
    // Drive() to the old one become invalid. Pass false to keep the 06/29/00 for the first
    // command.
    void Start(const emu::S_EMULATED_DRIVE_PROFILE& profile, bool clearAttention = true) {
        m_pDrive = std::make_unique<emu::CEmulatedDrive>(profile);
        if (clearAttention) {
            m_pDrive->ClearPendingAttention();
        }
    }
    void SetUp() override { Start(MakeProfile(emu::ETimingMode::Instant)); }
    emu::CEmulatedDrive& Drive() { return *m_pDrive; }
    // Reads through a real command, so a pending attention makes the check fail. EXPECT is used
    // because ASSERT cannot return from a function with a result.
    emu::SettingsBlock Settings() {
        S_REPLY reply = In(Drive(), kReadSettings, 256);
        EXPECT_TRUE(reply.Good());
        emu::SettingsBlock block{};
        std::copy(reply.data.begin(), reply.data.end(), block.begin());
        return block;
    }
    // Sends a feature page the way the utility does: zero block first, then the page.
    void SendPage(std::initializer_list<std::uint8_t> head) {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(Out(Drive(), kWritePage, std::vector<std::uint8_t>(256, 0)).IsGood());
        ASSERT_TRUE(Out(Drive(), kWritePage, Page(head)).IsGood());
    }
};

// Replaces existing content; binary mode keeps line ends as given.
inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

using testing_support::CTempFolder;

}  // namespace emu_test
