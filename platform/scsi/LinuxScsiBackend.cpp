// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/LinuxScsiBackend.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/cdrom.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/scsi/DeviceCatalog.h"
#include "platform/scsi/SgIo.h"
#include "platform/scsi/SystemFacts.h"

namespace platform {
namespace {

// How long a sysfs listing answers Open before it is read again; a drive scan opens up to 24
// letters in a row and should read sysfs once. A device found gone, and Reopen, read it at once.
constexpr Milliseconds kCatalogLifetime{2000};

// Data-in transfers up to this size land in a per-thread bounce buffer first, so a refused
// command leaves the caller's buffer as it was.
constexpr std::size_t kBounceCapacity = std::size_t{64} * 1024;

std::uint8_t* GetBounceBuffer() {
    thread_local std::unique_ptr<std::uint8_t[]> buffer;
    if (!buffer) {
        buffer = std::make_unique<std::uint8_t[]>(kBounceCapacity);
    }
    return buffer.get();
}

struct S_OPEN_RESULT {
    int fd = -1;
    int osError = 0;
    dev_t found = 0;  // the node's device number when it is not the one expected
};

std::string FormatDeviceNumber(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// Opens path and makes sure it is the device sysfs named: a character device for an sg node,
// a block device for srN, with the expected device number when sysfs gave one.
S_OPEN_RESULT OpenDeviceNode(const std::string& path, int flags, bool blockDevice, dev_t expected) {
    const int fd = open(path.c_str(), flags);
    if (fd < 0) {
        return {-1, errno};
    }
    struct stat info {};
    int problem = 0;
    if (fstat(fd, &info) != 0) {
        problem = errno;
    } else if (blockDevice ? !S_ISBLK(info.st_mode) : !S_ISCHR(info.st_mode)) {
        problem = blockDevice ? ENOTBLK : ENODEV;
    } else if (expected != 0 && info.st_rdev != expected) {
        close(fd);
        return {-1, ENODEV, info.st_rdev};
    }
    if (problem != 0) {
        close(fd);
        return {-1, problem};
    }
    return {fd, 0};
}

// Who may open a node the system refused to open: its group, whether the group may read and
// write it, and whether the process belongs to the group.
void DescribeNodeAccess(const std::string& node, AccessProblem& problem) {
    struct stat info {};
    if (stat(node.c_str(), &info) != 0) {
        return;
    }
    std::array<char, 4096> buffer{};
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        problem.nodeGroup = found->gr_name;
    } else {
        problem.nodeGroup = std::to_string(info.st_gid);
    }
    problem.groupMayReadWrite = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    problem.inNodeGroup = IsMemberOfGroup(info.st_gid);
}

AccessProblem MakeOpenProblem(int osError, const std::string& node, bool genericNodeMissing,
                              bool vendorCommandsBlocked) {
    AccessProblem problem;
    problem.osError = osError;
    problem.node = node;
    problem.operation = "open";
    problem.genericNodeMissing = genericNodeMissing;
    problem.vendorCommandsBlocked = vendorCommandsBlocked;
    return problem;
}

// Blocks every blockable signal for its lifetime. An SG_IO on an sg node that a signal
// interrupts is restarted by the kernel and would send the command a second time.
class CSignalBlock {
public:
    CSignalBlock() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_previous);
    }
    ~CSignalBlock() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    CSignalBlock(const CSignalBlock&) = delete;
    CSignalBlock& operator=(const CSignalBlock&) = delete;

private:
    sigset_t m_previous{};
};

class CLinuxScsiBackend final : public IScsiBackend {
public:
    CLinuxScsiBackend(std::string sysfsRoot, std::string devRoot)
        : m_strSysfsRoot(std::move(sysfsRoot)), m_strDevRoot(std::move(devRoot)) {}

    ~CLinuxScsiBackend() override {
        for (const auto& [fd, node] : m_mapOpenNodes) {
            close(fd);
        }
    }

    CLinuxScsiBackend(const CLinuxScsiBackend&) = delete;
    CLinuxScsiBackend& operator=(const CLinuxScsiBackend&) = delete;

    std::vector<DeviceEntry> ListDevices() override {
        std::lock_guard lock(m_mutex);
        Rescan();
        std::vector<DeviceEntry> entries;
        for (const S_OPTICAL_DEVICE* device : m_letters.Present()) {
            entries.push_back(device->entry);
        }
        return entries;
    }

    // The command node is the sg sibling of srN where there is one: on srN the kernel
    // refuses WRITE BUFFER and other vendor commands with EPERM unless the process holds
    // CAP_SYS_RAWIO, while read-write access to the sg node is enough to send them (Debian
    // gives both nodes to the cdrom group). Without the sg module only srN is left; standard
    // commands still work there, so it is used and the limitation recorded.
    DeviceHandle Open(char letter) override { return OpenNode(letter, false, false); }

    // A drive whose USB function was unbound and bound again (or that was unplugged and
    // plugged back) comes back as a new SCSI device: new nodes, perhaps another srN and sgM.
    // The letter table gives it its letter again; the open checks the nodes as always.
    DeviceHandle Reopen(char letter) override { return OpenNode(letter, false, true); }

    // A write-exclusive open of srN makes the kernel stop polling the drive for media events,
    // so desktop automounters leave the disc alone while the CD check ejects and reloads it.
    // It fails with EBUSY while the disc is mounted.
    DeviceHandle OpenNotify(char letter) override { return OpenNode(letter, true, false); }

    void Close(DeviceHandle handle) override {
        {
            std::lock_guard lock(m_mutex);
            if (m_mapOpenNodes.erase(handle) == 0) {
                return;  // not a handle of this backend
            }
        }
        close(handle);
    }

    // The lock is taken on the command handle itself: the generic node where there is one, else
    // the block node, as every process of ours opens the same node of a drive. flock on a
    // device node needs no file of our own, and only users who may open the drive can hold it.
    std::unique_ptr<IDriveLock> OpenDriveLock(DeviceHandle handle) override {
        std::lock_guard lock(m_mutex);
        const auto found = m_mapOpenNodes.find(handle);
        if (found == m_mapOpenNodes.end() || found->second.notify) {
            return nullptr;
        }
        const dev_t identity = found->second.device.blockDevice != 0
                                   ? found->second.device.blockDevice
                                   : found->second.device.commandDevice;
        return CreateDeviceNodeLock(handle, identity != 0 ? DriveChangeCounterPath(identity) : "");
    }

    // udev locks the tray at every media change it hears of (cdrom_id --lock-media, so that it
    // sees the eject button) and the lock stays until someone lifts it. CDROM_LOCKDOOR 0 is
    // the kernel's own unlock (the kernel sends ALLOW MEDIUM REMOVAL). It goes to the block
    // node: the exclusive hold of it, the command handle when it is the block node (no sg),
    // else a short open of it without waiting for a medium. Without CAP_SYS_ADMIN the kernel
    // refuses it (EBUSY) while the node has another open; the tray is then left as it is.
    void ReleaseLeftTrayLock(DeviceHandle handle) override {
        std::string blockNode;
        dev_t blockDevice = 0;
        bool blockHandle = false;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_mapOpenNodes.find(handle);
            if (found == m_mapOpenNodes.end()) {
                return;
            }
            blockHandle = found->second.genericNodeMissing || found->second.notify;
            blockNode = found->second.device.entry.blockNode;
            blockDevice = found->second.device.blockDevice;
        }
        CSignalBlock signalBlock;
        if (blockHandle) {
            static_cast<void>(ioctl(handle, CDROM_LOCKDOOR, 0));
            return;
        }
        if (blockNode.empty()) {
            return;
        }
        const S_OPEN_RESULT opened =
            OpenDeviceNode(blockNode, O_RDONLY | O_NONBLOCK | O_CLOEXEC, true, blockDevice);
        if (opened.fd >= 0) {
            static_cast<void>(ioctl(opened.fd, CDROM_LOCKDOOR, 0));
            close(opened.fd);
        }
    }

    // A disc writer burning a disc holds the block node with O_EXCL; a mounted disc does too,
    // so the mount table is asked first. O_NONBLOCK keeps the probe from checking the medium
    // (which could lock the door), O_RDONLY from anything that needs write access.
    EExclusiveHold ProbeExclusiveHold(DeviceHandle handle) override {
        std::string blockNode;
        dev_t blockDevice = 0;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_mapOpenNodes.find(handle);
            if (found == m_mapOpenNodes.end()) {
                return EExclusiveHold::Unknown;
            }
            blockNode = found->second.device.entry.blockNode;
            blockDevice = found->second.device.blockDevice;
        }
        if (blockNode.empty()) {
            return EExclusiveHold::Unknown;
        }
        if (blockDevice == 0) {
            struct stat info {};
            if (stat(blockNode.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
                return EExclusiveHold::Unknown;
            }
            blockDevice = info.st_rdev;
        }
        if (IsBlockDeviceMounted(ReadBoundedFile("/proc/self/mountinfo", 1 << 20), blockDevice)) {
            return EExclusiveHold::None;
        }
        const S_OPEN_RESULT probe = OpenDeviceNode(
            blockNode, O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC, true, blockDevice);
        if (probe.fd >= 0) {
            close(probe.fd);
            return EExclusiveHold::None;
        }
        return probe.osError == EBUSY ? EExclusiveHold::Held : EExclusiveHold::Unknown;
    }

    ScsiOutcome Execute(DeviceHandle handle, const Cdb& cdb, int direction,
                        std::span<std::uint8_t> data) override {
        if (!IsOpenHandle(handle)) {
            return ScsiOutcome::Refuse(EBADF, "SG_IO: EBADF");
        }

        const bool bounced = direction == SCSI_IOCTL_DATA_IN && !data.empty();
        std::unique_ptr<std::uint8_t[]> largeBounce;
        std::span<std::uint8_t> transfer = data;
        if (bounced) {
            std::uint8_t* buffer = nullptr;
            if (data.size() <= kBounceCapacity) {
                buffer = GetBounceBuffer();
            } else {
                largeBounce = std::make_unique<std::uint8_t[]>(data.size());
                buffer = largeBounce.get();
            }
            // Bytes the drive does not send keep the caller's values, as with a direct read.
            std::memcpy(buffer, data.data(), data.size());
            transfer = std::span(buffer, data.size());
        }

        std::array<std::uint8_t, kSgIoSenseCapacity> sense{};
        sg_io_hdr header{};
        if (!FillSgIoHeader(header, cdb, direction, transfer, sense)) {
            return ScsiOutcome::Refuse(EINVAL, "SG_IO: EINVAL");
        }
        int result = 0;
        int osError = 0;
        {
            CSignalBlock signalBlock;
            result = ioctl(handle, SG_IO, &header);
            osError = result < 0 ? errno : 0;
        }
        ScsiOutcome outcome = JudgeSgIo(result, osError, header);
        if (outcome.kind == ScsiOutcome::Kind::Completed) {
            if (bounced) {
                std::memcpy(data.data(), transfer.data(), data.size());
            }
        } else {
            outcome.deviceGone = IsGone(handle, outcome);
            if (!outcome.deviceGone) {
                RecordCommandProblem(handle, outcome.osError);  // a gone drive is no access fault
            }
        }
        return outcome;
    }

private:
    // Opens the command node of letter, or with notify its block node exclusively; remembers
    // what the system refused. fresh reads sysfs first, whatever the age of the listing.
    DeviceHandle OpenNode(char letter, bool notify, bool fresh) {
        std::optional<AccessProblem> problem;
        DeviceHandle handle = INVALID_HANDLE_VALUE;
        {
            std::lock_guard lock(m_mutex);
            if (fresh) {
                Rescan();
            }
            const S_OPTICAL_DEVICE* device = FindDevice(letter);
            if (device == nullptr) {
                return INVALID_HANDLE_VALUE;
            }
            const bool blockOnly = !device->genericNode;
            // With CAP_SYS_RAWIO (root) the block node takes every command.
            const bool vendorBlocked = blockOnly && !notify && !HoldsRawIoCapability();
            const std::string& node = notify ? device->entry.blockNode : device->entry.node;
            const int flags = notify ? (O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC)
                                     : (O_RDWR | O_NONBLOCK | O_CLOEXEC);
            const S_OPEN_RESULT opened =
                OpenDeviceNode(node, flags, notify || blockOnly,
                               notify ? device->blockDevice : device->commandDevice);
            if (opened.fd < 0) {
                problem = MakeOpenProblem(opened.osError, node, blockOnly, vendorBlocked);
                if (opened.osError == EACCES || opened.osError == EPERM) {
                    DescribeNodeAccess(node, *problem);
                }
                if (opened.found != 0) {
                    problem->expectedDevice =
                        FormatDeviceNumber(notify ? device->blockDevice : device->commandDevice);
                    problem->foundDevice = FormatDeviceNumber(opened.found);
                }
            } else {
                handle = opened.fd;
                m_mapOpenNodes[handle] =
                    S_OPEN_NODE{node, blockOnly, vendorBlocked, notify, *device};
                if (vendorBlocked) {
                    problem = MakeOpenProblem(0, node, true, true);
                }
            }
        }
        if (problem) {
            RecordAccessProblem(std::move(*problem));
        }
        return handle;
    }

    struct S_OPEN_NODE {
        std::string node;
        bool genericNodeMissing = false;
        bool vendorCommandsBlocked = false;
        bool notify = false;
        S_OPTICAL_DEVICE device;  // as the listing gave it when the node was opened
    };

    void Rescan() {
        m_letters.Update(ScanOpticalDevices(m_strSysfsRoot, m_strDevRoot));
        m_tListed = Now();
    }

    // The device of a letter from a recent listing; reads sysfs again when the listing is old.
    const S_OPTICAL_DEVICE* FindDevice(char letter) {
        if (letter < kFirstDeviceLetter || letter > kLastDeviceLetter) {
            return nullptr;
        }
        const Milliseconds now = Now();
        if (!m_tListed || now < *m_tListed || now - *m_tListed >= kCatalogLifetime) {
            Rescan();
        }
        return m_letters.Find(letter);
    }

    // Whether a refused command found the device gone: the kernel's ENODEV or ENXIO for a
    // detached device, or any refusal once the node has left sysfs (a host adapter fault as the
    // USB bridge goes, for one). A gone device's letter is read again at the next open.
    bool IsGone(DeviceHandle handle, const ScsiOutcome& outcome) {
        std::optional<S_OPTICAL_DEVICE> device;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_mapOpenNodes.find(handle);
            if (found == m_mapOpenNodes.end()) {
                return false;
            }
            device = found->second.device;
        }
        const bool gone = outcome.IsDeviceGone() || !IsOpticalDeviceListed(m_strSysfsRoot, *device);
        if (gone) {
            std::lock_guard lock(m_mutex);
            m_tListed.reset();
        }
        return gone;
    }

    bool IsOpenHandle(DeviceHandle handle) {
        if (handle < 0) {
            return false;
        }
        std::lock_guard lock(m_mutex);
        return m_mapOpenNodes.contains(handle);
    }

    void RecordCommandProblem(DeviceHandle handle, int osError) {
        AccessProblem problem;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_mapOpenNodes.find(handle);
            if (found == m_mapOpenNodes.end()) {
                return;
            }
            problem.node = found->second.node;
            problem.genericNodeMissing = found->second.genericNodeMissing;
            problem.vendorCommandsBlocked = found->second.vendorCommandsBlocked;
        }
        problem.osError = osError;
        problem.operation = "command";
        RecordAccessProblem(std::move(problem));
    }

    const std::string m_strSysfsRoot;
    const std::string m_strDevRoot;
    std::mutex m_mutex;  // guards the listing and the open handles
    CLetterTable m_letters;
    std::optional<Milliseconds> m_tListed;
    std::unordered_map<int, S_OPEN_NODE> m_mapOpenNodes;
};

}  // namespace

std::shared_ptr<IScsiBackend> CreateLinuxScsiBackend(std::string sysfsRoot, std::string devRoot) {
    return std::make_shared<CLinuxScsiBackend>(std::move(sysfsRoot), std::move(devRoot));
}

}  // namespace platform
