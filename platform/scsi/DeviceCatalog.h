// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The optical drives of the machine as sysfs lists them (/sys/class/block/srN), lettered
// 'C', 'D', ... in the order of N. Linux has no drive letters; these stand in for them.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/scsi/ScsiTransport.h"

namespace platform {

inline constexpr std::size_t kMaxDevices = kLastDeviceLetter - kFirstDeviceLetter + 1;

// The vendor, model and rev attributes sysfs gives for a block node (/dev/sr0): the kernel's
// copy of the drive's INQUIRY texts. Empty for a node that is no srN or attributes that are
// absent.
struct S_SYSFS_IDENTITY {
    std::string vendor;
    std::string model;
    std::string revision;
    bool IsEmpty() const { return vendor.empty() && model.empty() && revision.empty(); }
    bool operator==(const S_SYSFS_IDENTITY&) const = default;
};

// One optical drive with what the backend needs to open it safely.
struct S_OPTICAL_DEVICE {
    DeviceEntry entry;
    bool genericNode = false;   // entry.node is the SCSI generic sibling (/dev/sgM)
    dev_t commandDevice = 0;    // device number sysfs gives for entry.node; 0 = unknown
    dev_t blockDevice = 0;      // device number sysfs gives for entry.blockNode; 0 = unknown
    S_SYSFS_IDENTITY identity;  // what sysfs says the drive is
};

// Lists sysfsRoot/class/block/srN in numeric order of N, at most kMaxDevices, with nodes
// under devRoot. The command node is the sg sibling from device/scsi_generic when there is
// one, else the block node itself.
std::vector<S_OPTICAL_DEVICE> ScanOpticalDevices(const std::string& sysfsRoot,
                                                 const std::string& devRoot);

S_SYSFS_IDENTITY ReadSysfsIdentity(const std::string& sysfsRoot, const std::string& blockNode);

// "11:0" as sysfs writes a device number; 0 when the text is no device number.
dev_t ParseDeviceNumber(const std::string& text);

// Whether sysfs still lists device as it was scanned: its srN with the same device number and,
// when that carries the commands, its sg sibling. An unplugged drive (or one whose USB function
// was unbound) leaves sysfs even while a process still holds its node open.
bool IsOpticalDeviceListed(const std::string& sysfsRoot, const S_OPTICAL_DEVICE& device);

// The letters of one process's run. The first listing letters the drives in the order of N, as
// ScanOpticalDevices does. After that a drive keeps its letter while it stays; the letter of a
// drive that went away waits for it, and a drive that appears with the same vendor, model and
// revision (under the same srN or another) takes it again; any other new drive takes the next
// letter that no drive had yet.
class CLetterTable {
public:
    // Letters a fresh scan (as ScanOpticalDevices gives it).
    void Update(std::vector<S_OPTICAL_DEVICE> scanned);
    // The device of a letter now; nullptr when the letter has none or its drive is away.
    const S_OPTICAL_DEVICE* Find(char letter) const;
    // The devices there now, in letter order.
    std::vector<const S_OPTICAL_DEVICE*> Present() const;

private:
    struct S_SLOT {
        S_OPTICAL_DEVICE device;  // the drive now, or the one that went away
        bool present = false;
    };
    std::vector<S_SLOT> m_vSlots;  // by letter, from kFirstDeviceLetter
};

}  // namespace platform
