// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Capture files: every exchange with the drives, one JSON object per line after a header line
// (docs/capture.md). The recorder writes them at the backend, so both programs capture exactly
// what went to the device; the emulator's replay backend reads them back.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/scsi/ScsiTransport.h"

namespace platform {

inline constexpr int kCaptureFormat = 1;

// A device as listed when the capture began, with its sysfs vendor, model and revision.
struct S_CAPTURE_DEVICE {
    DeviceEntry entry;
    std::string vendor;
    std::string model;
    std::string revision;
};

struct S_CAPTURE_HEADER {
    std::string program;       // "halvern-drive"
    std::string version;       // "1.2.0"
    std::string kernel;        // uname release
    std::string distribution;  // os-release PRETTY_NAME
    std::string started;       // UTC, "2026-12-21T11:40:00Z"
    std::vector<S_CAPTURE_DEVICE> devices;
};

// One command attempt as the drive saw it.
struct S_CAPTURE_EXCHANGE {
    char letter = 0;
    Cdb cdb{};
    int direction = SCSI_IOCTL_DATA_UNSPECIFIED;
    std::uint32_t length = 0;            // transfer length
    std::vector<std::uint8_t> sent;      // data-out: every byte sent
    std::vector<std::uint8_t> returned;  // data-in: the bytes the drive returned
    bool refused = false;                // the system refused; no status, sense or data
    int osError = 0;
    std::string reason;               // "SG_IO: EPERM"
    std::uint8_t status = 0;          // SCSI status
    std::vector<std::uint8_t> sense;  // the whole sense data
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    std::int64_t durationMs = 0;
};

// The exchange of one attempt: sent is the data-out buffer as it went out, data the transfer
// buffer after the attempt.
S_CAPTURE_EXCHANGE MakeCaptureExchange(char letter, const Cdb& cdb, int direction,
                                       std::span<const std::uint8_t> sent,
                                       std::span<const std::uint8_t> data,
                                       const ScsiOutcome& outcome, Milliseconds duration);

// One line each, without the line end.
std::string FormatCaptureHeader(const S_CAPTURE_HEADER& header);
std::string FormatCaptureExchange(const S_CAPTURE_EXCHANGE& exchange);
// False with a reason ("cdb: not 12 bytes of hex") for a line that is no header/exchange.
bool ParseCaptureHeader(std::string_view line, S_CAPTURE_HEADER& header, std::string& error);
bool ParseCaptureExchange(std::string_view line, S_CAPTURE_EXCHANGE& exchange, std::string& error);

// "D: 12 00 00 00 60 00 00 00 00 00 00 00 in 96", with "data=..." for data-out (every byte up
// to the last non-zero one): how a command is named in messages. data is the transfer buffer.
std::string DescribeCaptureCommand(char letter, const Cdb& cdb, int direction,
                                   std::span<const std::uint8_t> data);

struct S_FILE_CLOSER {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, S_FILE_CLOSER>;

// A backend in front of another that writes each command attempt to a capture file, one
// flushed line each, so a capture of a program that crashed is whole up to its last exchange.
class CRecordingBackend final : public IScsiBackend {
public:
    // file is open for writing; the header goes out at once.
    CRecordingBackend(std::shared_ptr<IScsiBackend> inner, FilePointer file,
                      const S_CAPTURE_HEADER& header);
    CRecordingBackend(const CRecordingBackend&) = delete;
    CRecordingBackend& operator=(const CRecordingBackend&) = delete;

    std::vector<DeviceEntry> ListDevices() override { return m_pInner->ListDevices(); }
    DeviceHandle Open(char letter) override;
    DeviceHandle Reopen(char letter) override;
    DeviceHandle OpenNotify(char letter) override;
    void Close(DeviceHandle handle) override;
    ScsiOutcome Execute(DeviceHandle handle, const Cdb& cdb, int direction,
                        std::span<std::uint8_t> data) override;
    // Neither sends a command, so neither is recorded.
    std::unique_ptr<IDriveLock> OpenDriveLock(DeviceHandle handle) override {
        return m_pInner->OpenDriveLock(handle);
    }
    EExclusiveHold ProbeExclusiveHold(DeviceHandle handle) override {
        return m_pInner->ProbeExclusiveHold(handle);
    }

    const std::shared_ptr<IScsiBackend>& Inner() const { return m_pInner; }

private:
    DeviceHandle Remember(DeviceHandle handle, char letter);
    void WriteLine(const std::string& line);

    std::shared_ptr<IScsiBackend> m_pInner;
    FilePointer m_pFile;
    std::mutex m_mutex;  // guards the file and the letters
    std::unordered_map<DeviceHandle, char> m_mapLetters;
};

// Records every command of the process to a file while it lives: puts a CRecordingBackend in
// front of the backend in use, and takes it away again at the end.
class CScsiRecording {
public:
    CScsiRecording() = default;
    ~CScsiRecording();
    CScsiRecording(const CScsiRecording&) = delete;
    CScsiRecording& operator=(const CScsiRecording&) = delete;

    // False with "FILE: reason" when the file cannot be created; nothing is installed then.
    // The header names program and version, the kernel, the distribution, the start time and
    // the devices the backend in use lists.
    bool Start(const std::string& path, const std::string& program, const std::string& version,
               std::string& error, const std::string& sysfsRoot = "/sys");

private:
    std::shared_ptr<CRecordingBackend> m_pRecorder;
};

}  // namespace platform
