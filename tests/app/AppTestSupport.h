// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's tests run on emulated drives with instant timing and no saved settings.
// A logging backend in front of the emulator records opens, closes and commands in one list
// with whatever else the test notes, so orders across them can be asserted.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drive/ScsiDevice.h"
#include "emulator/EmulatorBackend.h"
#include "emulator/EmulatorProfile.h"
#include "platform/scsi/ScsiTransport.h"

namespace app_test {

// "D: 1E 00 00 00 00 00 00 00 00 00 00 00"
inline std::string DescribeCommand(char letter, const platform::Cdb& cdb) {
    std::string text(1, letter);
    text += ":";
    for (const std::uint8_t byte : cdb) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        text += hex;
    }
    return text;
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

class CLoggingBackend final : public platform::IScsiBackend {
public:
    explicit CLoggingBackend(std::shared_ptr<emu::CEmulatorBackend> inner)
        : m_pInner(std::move(inner)) {}

    std::vector<std::string> log;
    // Refuses the nth open (counted from 1) of a letter, as a drive that goes away would.
    void RefuseOpen(char letter, int nth) { m_refusedOpens[letter] = nth; }

    void Note(std::string_view event) { log.emplace_back(event); }
    emu::CEmulatorBackend& Emulator() { return *m_pInner; }

    std::vector<platform::DeviceEntry> ListDevices() override { return m_pInner->ListDevices(); }
    platform::DeviceHandle Open(char letter) override {
        const int number = ++m_opens[letter];
        if (const auto found = m_refusedOpens.find(letter);
            found != m_refusedOpens.end() && found->second == number) {
            log.push_back(std::string("refuse open ") + letter);
            return platform::INVALID_HANDLE_VALUE;
        }
        const platform::DeviceHandle handle = m_pInner->Open(letter);
        if (handle != platform::INVALID_HANDLE_VALUE) {
            m_letters[handle] = letter;
            log.push_back(std::string("open ") + letter);
        }
        return handle;
    }
    platform::DeviceHandle OpenNotify(char letter) override { return m_pInner->OpenNotify(letter); }
    void Close(platform::DeviceHandle handle) override {
        log.push_back(std::string("close ") + LetterOf(handle));
        m_pInner->Close(handle);
    }
    platform::ScsiOutcome Execute(platform::DeviceHandle handle, const platform::Cdb& cdb,
                                  int direction, std::span<std::uint8_t> data) override {
        log.push_back(DescribeCommand(LetterOf(handle), cdb));
        return m_pInner->Execute(handle, cdb, direction, data);
    }

    // Index of the first entry from start on that starts with prefix; log.size() when none.
    std::size_t Find(std::string_view prefix, std::size_t start = 0) const {
        for (std::size_t i = start; i < log.size(); ++i) {
            if (StartsWith(log[i], prefix)) {
                return i;
            }
        }
        return log.size();
    }

private:
    char LetterOf(platform::DeviceHandle handle) const {
        const auto found = m_letters.find(handle);
        return found != m_letters.end() ? found->second : '?';
    }

    std::shared_ptr<emu::CEmulatorBackend> m_pInner;
    std::map<platform::DeviceHandle, char> m_letters;
    std::map<char, int> m_opens;
    std::map<char, int> m_refusedOpens;
};

// A drive of the tests: letter, family and whether it offers the CD check.
inline emu::S_EMULATED_DRIVE_PROFILE TestDrive(char letter, const std::string& family,
                                               bool cdCheck) {
    emu::S_EMULATED_DRIVE_PROFILE drive;
    drive.letter = letter;
    drive.family = family;
    drive.identity = cdCheck ? "KPW 3300HX64" : "KPW 3300HX15";
    drive.inquiry = emu::DefaultInquiryText(family);
    drive.realTimeAmbrisaSupported = family == "VKD-M07";
    drive.settings = emu::DefaultSettingsBlock(drive.realTimeAmbrisaSupported);
    drive.timing.mode = emu::ETimingMode::Instant;
    drive.savedSettingsFile.clear();
    return drive;
}

// D (VKD-M07, no CD check) and E (VKD-M09, CD check).
inline emu::S_EMULATOR_PROFILE DriveDWithoutEWithCdCheck() {
    return {{TestDrive('D', "VKD-M07", false), TestDrive('E', "VKD-M09", true)}};
}

// Installs the drives of a profile behind a logging backend for one test.
class CScopedDrives {
public:
    explicit CScopedDrives(const emu::S_EMULATOR_PROFILE& profile) {
        auto emulator = emu::CreateEmulatorBackend(profile);
        for (std::size_t i = 0; i < emulator->DriveCount(); ++i) {
            emulator->DriveAt(i).ClearPendingAttention();
        }
        m_pBackend = std::make_shared<CLoggingBackend>(std::move(emulator));
        platform::SetScsiBackend(m_pBackend);
    }
    ~CScopedDrives() { platform::SetScsiBackend(nullptr); }
    CScopedDrives(const CScopedDrives&) = delete;
    CScopedDrives& operator=(const CScopedDrives&) = delete;

    CLoggingBackend& Backend() const { return *m_pBackend; }
    emu::CEmulatedDrive& Drive(char letter) const { return *m_pBackend->Emulator().Drive(letter); }

private:
    std::shared_ptr<CLoggingBackend> m_pBackend;
};

}  // namespace app_test
