// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings pages against the emulated drives D (VKD-M07, Real Time Ambrisa supported) and E
// (VKD-M09, not supported) with instant timing, drive D open, and every command the pages send
// recorded. Writes are described compactly:
//   "zero"                  a WRITE BUFFER 0xFA block of 256 zero bytes
//   "0A 00 01 00"           a feature page up to its last field (page 0x01 to byte 6, 0x09 to
//                           byte 4, the others to byte 3)
//   "speed C1"              the speed-mode command with its mode byte
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drive/ScsiDevice.h"
#include "drive/SelectedDrive.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "platform/clock/Clock.h"
#include "platform/scsi/ScsiTransport.h"
#include "platform/ui/MemoryDialogControls.h"
#include "platform/ui/Prompt.h"
#include "resources/dialogs/DialogTemplates.h"

namespace settings_test {

struct S_SENT {
    platform::Cdb cdb{};
    int direction = 0;
    std::vector<std::uint8_t> data;
};

inline std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += byte;
    }
    return text;
}

// The compact form of a write; empty for commands that write nothing.
inline std::string DescribeWrite(const S_SENT& sent) {
    if (sent.cdb[0] == 0xBB) {
        char text[16];
        std::snprintf(text, sizeof text, "speed %02X", sent.cdb[10]);
        return text;
    }
    if (sent.cdb[0] != 0x3B || sent.cdb[2] != 0xFA) {
        return {};
    }
    bool zero = true;
    for (std::uint8_t byte : sent.data) {
        zero = zero && byte == 0;
    }
    if (zero) {
        return "zero";
    }
    const std::uint8_t page = sent.data.empty() ? 0 : sent.data[0];
    return Hex(sent.data, page == 0x01 ? 7 : page == 0x09 ? 5 : 4);
}

class CSettingsPageFixture : public ::testing::Test {
protected:
    static emu::S_EMULATOR_PROFILE TestProfile() {
        emu::S_EMULATOR_PROFILE profile = emu::InstantBuiltInProfile();
        return profile;
    }

    void SetUp() override {
        m_pBackend = emu::CreateEmulatorBackend(TestProfile());
        for (std::size_t i = 0; i < m_pBackend->DriveCount(); ++i) {
            m_pBackend->DriveAt(i).ClearPendingAttention();
        }
        platform::SetScsiBackend(m_pBackend);
        platform::SetScsiObserver([this](const platform::ScsiAttempt& attempt) {
            S_SENT sent{attempt.cdb, attempt.direction, {}};
            if (attempt.direction == platform::SCSI_IOCTL_DATA_OUT) {
                sent.data.assign(attempt.data.begin(), attempt.data.end());
            }
            m_sent.push_back(std::move(sent));
        });
        ASSERT_TRUE(m_drive.Select('D'));
    }

    void TearDown() override {
        platform::SetScsiObserver(nullptr);
        m_drive.Select(0);
        platform::SetScsiBackend(nullptr);
    }

    // The drive the pages work on, and its session.
    CSelectedDrive& SelectedDrive() { return m_drive; }
    ScsiDevice& Device() { return m_drive.Device(); }

    emu::CEmulatedDrive& Drive(char letter = 'D') { return *m_pBackend->Drive(letter); }

    void SetSettings(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes,
                     char letter = 'D') {
        for (const auto& [offset, value] : bytes) {
            Drive(letter).SetSettingsByte(offset, value);
        }
    }
    std::uint8_t Setting(std::size_t offset, char letter = 'D') {
        return Drive(letter).CurrentSettings()[offset];
    }

    void ClearLog() { m_sent.clear(); }
    const std::vector<S_SENT>& Sent() const { return m_sent; }
    // Every write since the last ClearLog, in order.
    std::vector<std::string> Writes() const {
        std::vector<std::string> writes;
        for (const S_SENT& sent : m_sent) {
            if (std::string write = DescribeWrite(sent); !write.empty()) {
                writes.push_back(std::move(write));
            }
        }
        return writes;
    }
    // The speed-mode commands only.
    std::vector<std::string> SpeedCommands() const {
        std::vector<std::string> speeds;
        for (const std::string& write : Writes()) {
            if (write.rfind("speed ", 0) == 0) {
                speeds.push_back(write);
            }
        }
        return speeds;
    }

    std::shared_ptr<emu::CEmulatorBackend> m_pBackend;
    std::vector<S_SENT> m_sent;
    CSelectedDrive m_drive;
    platform::CManualClock m_clock;
    platform::CScopedClock m_scopedClock{m_clock};
};

// A page's logic over in-memory controls of its template; user clicks reach the logic.
template <class TPage>
struct CMemoryPage {
    CMemoryPage(CSelectedDrive& drive, int templateId, bool init = true)
        : controls(*resources::FindDialogTemplate(templateId)), page(controls, prompt, drive) {
        controls.SetCommandHandler(
            [this](int id, int notification) { page.OnCommand(id, notification); });
        if (init) {
            page.OnInitDialog();
        }
    }
    ui::CMemoryDialogControls controls;
    ui::CScriptedPrompt prompt;
    TPage page;
};

// The zero block followed by a page.
inline std::vector<std::string> Page(const std::string& page) {
    return {"zero", page};
}

inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace settings_test
