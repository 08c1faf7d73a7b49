// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pass-through that stands in for the platform's SCSI device access: one backend at a
// time carries every command (the Linux SG_IO backend, or the emulated drives), and an
// optional observer sees every attempt (the command trace).
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/scsi/DriveLock.h"

namespace platform {

// Operating-system handle of an open drive; -1 when closed.
using DeviceHandle = int;
inline constexpr DeviceHandle INVALID_HANDLE_VALUE = -1;

// Drive letters: the machine's optical drives are lettered from C on (Z at most).
inline constexpr char kFirstDeviceLetter = 'C';
inline constexpr char kLastDeviceLetter = 'Z';

// Direction values of the pass-through request.
inline constexpr int SCSI_IOCTL_DATA_OUT = 0;
inline constexpr int SCSI_IOCTL_DATA_IN = 1;
inline constexpr int SCSI_IOCTL_DATA_UNSPECIFIED = 2;

inline constexpr std::size_t kCdbLength = 12;
inline constexpr std::size_t kSenseLength = 18;
using Cdb = std::array<std::uint8_t, kCdbLength>;
using SenseData = std::array<std::uint8_t, kSenseLength>;  // fixed format (0x70)

// The most sense bytes the kernel hands back for one command.
inline constexpr std::size_t kRawSenseCapacity = 96;

inline constexpr std::uint8_t kScsiStatusGood = 0x00;
inline constexpr std::uint8_t kScsiStatusCheckCondition = 0x02;

// How one command attempt ended.
struct ScsiOutcome {
    enum class Kind : std::uint8_t {
        Completed,  // the drive ended the command; scsiStatus and sense tell how
        Refused,    // the operating system refused or the transport failed; no command ran
    };
    Kind kind = Kind::Refused;
    std::uint8_t scsiStatus = 0;
    SenseData sense{};        // fixed-format sense, zero unless the status carried sense
    int osError = 0;          // errno of a refusal (0 when unknown)
    const char* reason = "";  // short static description of a refusal ("SG_IO: EPERM")
    // What the pass-through reported beside the status, for captures of real exchanges.
    std::uint32_t residual = 0;       // bytes of the transfer the drive did not move
    std::uint16_t hostStatus = 0;     // host adapter code (0 = ok)
    std::uint16_t driverStatus = 0;   // driver code (0 = ok)
    std::uint8_t rawSenseLength = 0;  // sense bytes as the drive sent them, before normalising
    std::array<std::uint8_t, kRawSenseCapacity> rawSense{};
    // A refusal because the device is no longer there, as the backend found (its node left
    // sysfs, say) beside what the errno tells.
    bool deviceGone = false;

    bool IsGood() const { return kind == Kind::Completed && scsiStatus == kScsiStatusGood; }
    // The command was refused because the device went away: unplugged, or its USB function
    // unbound. ENODEV and ENXIO are what the kernel gives for a detached sg or sr device.
    bool IsDeviceGone() const {
        return kind == Kind::Refused && (deviceGone || osError == ENODEV || osError == ENXIO);
    }
    static ScsiOutcome Good() { return {Kind::Completed, kScsiStatusGood, {}, 0, ""}; }
    static ScsiOutcome Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);
    static ScsiOutcome Refuse(int osError, const char* reason) {
        return {Kind::Refused, 0, {}, osError, reason};
    }
};

// One optical device as the catalog lists it.
struct DeviceEntry {
    char letter = 0;          // 'C', 'D', ...
    std::string node;         // node that carries the commands (/dev/sg1, or emulated:D)
    std::string blockNode;    // the block device (/dev/sr0), empty when emulated
    std::string description;  // free text for listings
};

// What a probe for another program's exclusive hold on a drive found.
enum class EExclusiveHold : std::uint8_t {
    None,     // nobody holds the drive's block node exclusively (or a mounted disc explains it)
    Held,     // another program holds it, as a disc writer does while it burns
    Unknown,  // the probe could not be made (no block node, the open was refused)
};

// A carrier of SCSI commands to drives named by letter.
class IScsiBackend {
public:
    virtual ~IScsiBackend() = default;
    virtual std::vector<DeviceEntry> ListDevices() = 0;
    // Opens the drive of a letter for commands; INVALID_HANDLE_VALUE on failure.
    virtual DeviceHandle Open(char letter) = 0;
    // Opens the drive of a letter again after its device went away. The backend looks at the
    // system's devices afresh, so a drive that came back is found under whatever node it has
    // now; INVALID_HANDLE_VALUE while it is still away.
    virtual DeviceHandle Reopen(char letter) { return Open(letter); }
    // Opens the second handle that holds off media change polling while it stays open;
    // INVALID_HANDLE_VALUE when that cannot be done (for example the disc is mounted).
    virtual DeviceHandle OpenNotify(char letter) = 0;
    virtual void Close(DeviceHandle handle) = 0;
    // Sends one command. data.size() is the transfer length; for a refusal the data is left
    // as it was.
    virtual ScsiOutcome Execute(DeviceHandle handle, const Cdb& cdb, int direction,
                                std::span<std::uint8_t> data) = 0;
    // The lock that every process of ours on this machine shares for the drive behind an open
    // handle; nullptr when the drive has none (then nothing is coordinated, as before).
    virtual std::unique_ptr<IDriveLock> OpenDriveLock(DeviceHandle handle) {
        static_cast<void>(handle);
        return nullptr;
    }
    // Lifts a lock of the tray that another program left on the drive: udev locks the tray at
    // every media change (to see the eject button), and a CD check that ejects with a command of
    // its own could not. Sends no command of ours: the kernel's own unlock.
    virtual void ReleaseLeftTrayLock(DeviceHandle handle) { static_cast<void>(handle); }
    // Whether another program holds the drive's block node exclusively. An exclusive open of
    // the node, however short, can make such a program's own open fail: ask only before a
    // change or a CD check, never on every poll.
    virtual EExclusiveHold ProbeExclusiveHold(DeviceHandle handle) {
        static_cast<void>(handle);
        return EExclusiveHold::None;
    }
};

// The backend in use; the Linux SG_IO backend unless another was installed.
IScsiBackend& GetScsiBackend();
// Installs a backend for the whole process (the emulator, tests); nullptr restores SG_IO.
void SetScsiBackend(std::shared_ptr<IScsiBackend> backend);
// The backend in use, shared, so another can be put in front of it (the capture recorder).
std::shared_ptr<IScsiBackend> GetSharedScsiBackend();

// One command attempt as the observer sees it.
struct ScsiAttempt {
    char letter;
    const Cdb& cdb;
    int direction;
    std::span<const std::uint8_t> data;  // the transfer buffer after the attempt
    const ScsiOutcome& outcome;
};
using ScsiObserver = std::function<void(const ScsiAttempt&)>;
// Installs the observer that drives opened from now on report to (nullptr: none). A drive keeps
// the observer it was opened with.
void SetScsiObserver(ScsiObserver observer);
// The observer in use, shared with the drives opened with it; nullptr when there is none.
std::shared_ptr<const ScsiObserver> GetSharedScsiObserver();

// Sends one command through backend and reports it to observer (when there is one).
inline ScsiOutcome ExecuteScsi(IScsiBackend& backend, const ScsiObserver* observer, char letter,
                               DeviceHandle handle, const Cdb& cdb, int direction,
                               std::span<std::uint8_t> data) {
    ScsiOutcome outcome = backend.Execute(handle, cdb, direction, data);
    if (observer != nullptr && *observer) {
        (*observer)(ScsiAttempt{letter, cdb, direction, data, outcome});
    }
    return outcome;
}

// The same through the backend and observer in use (for tests and tools that hold no drive).
ScsiOutcome ExecuteScsi(char letter, DeviceHandle handle, const Cdb& cdb, int direction,
                        std::span<std::uint8_t> data);

// What the operating system refused most recently (an open or a command), so the front ends
// can explain once how to grant access.
struct AccessProblem {
    int osError = 0;        // 0: nothing was refused yet (see vendorCommandsBlocked)
    std::string node;       // the device node concerned
    std::string operation;  // "open" or "command"
    // The drive has only its block node: no SCSI generic sibling (the sg module is not loaded).
    bool genericNodeMissing = false;
    // Commands go through the block node and the process lacks CAP_SYS_RAWIO, so the kernel
    // refuses the drive's vendor commands there.
    bool vendorCommandsBlocked = false;
    // For an open refused with EACCES or EPERM: who may open the node.
    std::string nodeGroup;           // the node's group; empty when unknown
    bool groupMayReadWrite = false;  // the node's mode gives its group read and write access
    bool inNodeGroup = false;        // the process is a member of nodeGroup
    // For an open refused because the node is not the device sysfs names (ENODEV): the device
    // number sysfs gives and the one the node has ("21:1", "21:5"); empty when unknown.
    std::string expectedDevice;
    std::string foundDevice;
};
// Keeps what the system refused, one entry per node and operation (a later refusal of the same
// replaces the earlier one), so that every node concerned can be named.
void RecordAccessProblem(AccessProblem problem);
// The refused open (osError set) that this thread recorded last, taken once: what a recorder
// in front of a backend writes down for an open that failed.
std::optional<AccessProblem> TakeOpenRefusal();
// The most recent refusal.
std::optional<AccessProblem> GetAccessProblem();
// Every refusal kept, the most recent last.
std::vector<AccessProblem> GetAccessProblems();
void ClearAccessProblem();

}  // namespace platform
