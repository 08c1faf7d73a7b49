// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Capture files: every exchange with the drives, one JSON object per line after a header line
// (docs/capture.md). The recorder writes them at the backend, so both programs capture exactly
// what went to the device; the emulator's replay backend reads them back.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
    // Whether the sg module was loaded and the program held CAP_SYS_RAWIO, which decide where
    // the commands went; unknown for captures that do not tell.
    std::optional<bool> sgModuleLoaded;
    std::optional<bool> capSysRawio;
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

// An open of a drive that the system refused (no command could be sent): the node, errno and
// what the system told of who may open it, so a replay refuses it alike, with the same advice.
struct S_CAPTURE_OPEN {
    char letter = 0;
    bool exclusive = false;  // the CD check's exclusive open of the block node
    AccessProblem problem;   // operation "open", osError set
    std::int64_t durationMs = 0;
    std::size_t exchangesBefore = 0;  // exchanges of the capture before it (set when loaded)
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
std::string FormatCaptureOpen(const S_CAPTURE_OPEN& open);
// A line with an "open" member is a refused open: true when it reads as one; false with error
// for one that does not, and false with error empty for a line of another kind.
bool ParseCaptureOpen(std::string_view line, S_CAPTURE_OPEN& open, std::string& error);
// False with a reason ("cdb: not 12 bytes of hex") for a line that is no header/exchange.
bool ParseCaptureHeader(std::string_view line, S_CAPTURE_HEADER& header, std::string& error);
bool ParseCaptureExchange(std::string_view line, S_CAPTURE_EXCHANGE& exchange, std::string& error);

// "D: 12 00 00 00 60 00 00 00 00 00 00 00 in 96", with "data=..." for data-out (every byte up
// to the last non-zero one): how a command is named in messages. data is the transfer buffer.
std::string DescribeCaptureCommand(char letter, const Cdb& cdb, int direction,
                                   std::span<const std::uint8_t> data);

// An open file descriptor, closed with its owner.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd = -1) : m_fd(fd) {}
    ~CFileDescriptor();
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFileDescriptor& operator=(CFileDescriptor&&) = delete;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }
    // Hands the descriptor over; the object then holds none.
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A file of the run that a capture must never replace, and what it is ("the profile in use").
struct S_FILE_IN_USE {
    std::string path;
    std::string what;
};

// Where a capture goes, opened without waiting and checked before a byte is written (see
// docs/capture.md): a new file; an earlier capture or an empty file, emptied first; a FIFO or a
// pipe that a program reads; a terminal or /dev/null. Anything else is refused with error:
// one of the files in use, a regular file that is not a capture, a FIFO that nobody reads, a
// folder, any other device. notes receives what the user should know of a file that is used
// ("replacing the earlier capture", the file a symbolic link leads to). -1 when refused.
int OpenCaptureFile(const std::string& path, const std::vector<S_FILE_IN_USE>& inUse,
                    std::vector<std::string>& notes, std::string& error);

// A backend in front of another that writes each command attempt to a capture file, one line
// each, written at once, so a capture of a program that crashed is whole up to its last
// exchange. A write that fails stops the recording: the commands go on unrecorded, and
// Failure() says what happened.
class CRecordingBackend final : public IScsiBackend {
public:
    // file is open for writing (name names it in messages); the header goes out at once.
    CRecordingBackend(std::shared_ptr<IScsiBackend> inner, CFileDescriptor file, std::string name,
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
    // None sends a command of ours, so none is recorded.
    std::unique_ptr<IDriveLock> OpenDriveLock(DeviceHandle handle) override {
        return m_pInner->OpenDriveLock(handle);
    }
    EExclusiveHold ProbeExclusiveHold(DeviceHandle handle) override {
        return m_pInner->ProbeExclusiveHold(handle);
    }
    void ReleaseLeftTrayLock(DeviceHandle handle) override {
        m_pInner->ReleaseLeftTrayLock(handle);
    }

    const std::shared_ptr<IScsiBackend>& Inner() const { return m_pInner; }
    // "cannot write the capture to FILE (No space left on device); recording stopped at
    // exchange 41" once a write failed, else empty.
    std::string Failure() const;

private:
    // A handle that opened is remembered; a refused open is written down.
    DeviceHandle Remember(DeviceHandle handle, char letter, bool exclusive, Milliseconds start);
    void WriteLine(std::string line);

    std::shared_ptr<IScsiBackend> m_pInner;
    CFileDescriptor m_file;
    std::string m_strName;
    bool m_bPipe = false;        // a FIFO, pipe or socket: a reader that is gone raises SIGPIPE
    mutable std::mutex m_mutex;  // guards the file, the letters and the failure
    std::unordered_map<DeviceHandle, char> m_mapLetters;
    std::size_t m_nLines = 0;
    std::string m_strFailure;
};

// Records every command of the process to a file while it lives: puts a CRecordingBackend in
// front of the backend in use, and takes it away again at the end.
class CScsiRecording {
public:
    CScsiRecording() = default;
    ~CScsiRecording();
    CScsiRecording(const CScsiRecording&) = delete;
    CScsiRecording& operator=(const CScsiRecording&) = delete;

    // False with "FILE: reason" when the file cannot be used (OpenCaptureFile) or the header
    // cannot be written; nothing is installed then. The header names program and version, the
    // kernel, the distribution, the start time and the devices the backend in use lists.
    bool Start(const std::string& path, const std::string& program, const std::string& version,
               std::string& error, const std::string& sysfsRoot = "/sys",
               const std::vector<S_FILE_IN_USE>& inUse = {});
    // What Start found worth saying of the file it uses ("FILE: replacing an earlier capture").
    const std::vector<std::string>& Notes() const { return m_notes; }
    // Why the recording stopped early; empty while it records (or never started).
    std::string Failure() const { return m_pRecorder ? m_pRecorder->Failure() : std::string(); }

private:
    std::shared_ptr<CRecordingBackend> m_pRecorder;
    std::vector<std::string> m_notes;
};

}  // namespace platform
