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

// One optical drive with what the backend needs to open it safely.
struct S_OPTICAL_DEVICE {
    DeviceEntry entry;
    bool genericNode = false;  // entry.node is the SCSI generic sibling (/dev/sgM)
    dev_t commandDevice = 0;   // device number sysfs gives for entry.node; 0 = unknown
    dev_t blockDevice = 0;     // device number sysfs gives for entry.blockNode; 0 = unknown
};

// Lists sysfsRoot/class/block/srN in numeric order of N, at most kMaxDevices, with nodes
// under devRoot. The command node is the sg sibling from device/scsi_generic when there is
// one, else the block node itself.
std::vector<S_OPTICAL_DEVICE> ScanOpticalDevices(const std::string& sysfsRoot,
                                                 const std::string& devRoot);

// The vendor, model and rev attributes sysfs gives for a block node (/dev/sr0); empty for a
// node that is no srN or attributes that are absent.
struct S_SYSFS_IDENTITY {
    std::string vendor;
    std::string model;
    std::string revision;
};
S_SYSFS_IDENTITY ReadSysfsIdentity(const std::string& sysfsRoot, const std::string& blockNode);

// "11:0" as sysfs writes a device number; 0 when the text is no device number.
dev_t ParseDeviceNumber(const std::string& text);

}  // namespace platform
