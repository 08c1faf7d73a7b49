// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A SCSI backend whose drives answer from the fuzz input, and a recorder that writes a real
// conversation (with the emulated drive) in the same form, for seed files.
//
// Each command takes one record from the input: a kind byte, then
//   kind % 8 == 0: the request is refused (no command ran);
//   kind % 8 == 1: CHECK CONDITION with the next three bytes as sense key, ASC and ASCQ;
//   otherwise:     GOOD; a data-in command then takes a two-byte big-endian length and that
//                  many reply bytes (cut to the input and to the transfer length).
// When the input is used up, every command fails with NOT READY 3A/00 and Exhausted() is true.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/scsi/ScsiTransport.h"

namespace fuzz {

inline constexpr std::uint8_t kRecordRefused = 0;
inline constexpr std::uint8_t kRecordCheck = 1;
inline constexpr std::uint8_t kRecordGood = 2;

class CFedBackend final : public platform::IScsiBackend {
public:
    CFedBackend(std::span<const std::uint8_t> input, std::vector<char> letters)
        : m_input(input), m_letters(std::move(letters)) {}

    // Called (once) when the input is used up or the command limit is reached.
    std::function<void()> onExhausted;
    std::size_t maxCommands = 100000;

    bool Exhausted() const { return m_bExhausted; }
    std::size_t Commands() const { return m_nCommands; }

    std::vector<platform::DeviceEntry> ListDevices() override {
        std::vector<platform::DeviceEntry> entries;
        for (const char letter : m_letters) {
            entries.push_back({letter, std::string("fuzz:") + letter, "", "fuzz"});
        }
        return entries;
    }
    platform::DeviceHandle Open(char letter) override {
        return std::find(m_letters.begin(), m_letters.end(), letter) != m_letters.end()
                   ? 100 + letter
                   : platform::INVALID_HANDLE_VALUE;
    }
    platform::DeviceHandle OpenNotify(char letter) override { return Open(letter) + 200; }
    void Close(platform::DeviceHandle) override {}

    platform::ScsiOutcome Execute(platform::DeviceHandle, const platform::Cdb&, int direction,
                                  std::span<std::uint8_t> data) override {
        ++m_nCommands;
        if (m_nCommands > maxCommands || m_nAt >= m_input.size()) {
            Exhaust();
            return platform::ScsiOutcome::Check(0x02, 0x3A, 0x00);
        }
        const std::uint8_t kind = Next();
        if (kind % 8 == kRecordRefused) {
            return platform::ScsiOutcome::Refuse(EIO, "fuzz: refused");
        }
        if (kind % 8 == kRecordCheck) {
            const std::uint8_t key = Next();
            const std::uint8_t asc = Next();
            const std::uint8_t ascq = Next();
            return platform::ScsiOutcome::Check(key, asc, ascq);
        }
        if (direction == platform::SCSI_IOCTL_DATA_IN) {
            const std::size_t length = static_cast<std::size_t>(Next()) << 8 | Next();
            const std::size_t count = std::min({length, data.size(), m_input.size() - m_nAt});
            std::copy_n(m_input.begin() + static_cast<std::ptrdiff_t>(m_nAt), count, data.begin());
            m_nAt += count;
        }
        return platform::ScsiOutcome::Good();
    }

private:
    std::uint8_t Next() { return m_nAt < m_input.size() ? m_input[m_nAt++] : 0; }
    void Exhaust() {
        if (!m_bExhausted) {
            m_bExhausted = true;
            if (onExhausted) {
                onExhausted();
            }
        }
    }

    std::span<const std::uint8_t> m_input;
    std::vector<char> m_letters;
    std::size_t m_nAt = 0;
    std::size_t m_nCommands = 0;
    bool m_bExhausted = false;
};

// Passes commands on to another backend and writes each outcome as a record of the input form.
class CRecordingBackend final : public platform::IScsiBackend {
public:
    explicit CRecordingBackend(std::shared_ptr<platform::IScsiBackend> inner)
        : m_pInner(std::move(inner)) {}
    std::vector<std::uint8_t> records;

    std::vector<platform::DeviceEntry> ListDevices() override { return m_pInner->ListDevices(); }
    platform::DeviceHandle Open(char letter) override { return m_pInner->Open(letter); }
    platform::DeviceHandle OpenNotify(char letter) override { return m_pInner->OpenNotify(letter); }
    void Close(platform::DeviceHandle handle) override { m_pInner->Close(handle); }
    platform::ScsiOutcome Execute(platform::DeviceHandle handle, const platform::Cdb& cdb,
                                  int direction, std::span<std::uint8_t> data) override {
        const platform::ScsiOutcome outcome = m_pInner->Execute(handle, cdb, direction, data);
        if (outcome.kind == platform::ScsiOutcome::Kind::Refused) {
            records.push_back(kRecordRefused);
        } else if (!outcome.IsGood()) {
            records.insert(records.end(),
                           {kRecordCheck, outcome.sense[2], outcome.sense[12], outcome.sense[13]});
        } else {
            records.push_back(kRecordGood);
            if (direction == platform::SCSI_IOCTL_DATA_IN) {
                const std::size_t length = std::min<std::size_t>(data.size(), 0xFFFF);
                records.push_back(static_cast<std::uint8_t>(length >> 8));
                records.push_back(static_cast<std::uint8_t>(length));
                records.insert(records.end(), data.begin(),
                               data.begin() + static_cast<std::ptrdiff_t>(length));
            }
        }
        return outcome;
    }

private:
    std::shared_ptr<platform::IScsiBackend> m_pInner;
};

}  // namespace fuzz
