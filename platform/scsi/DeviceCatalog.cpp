// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scsi/DeviceCatalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// FOLDER/NAME, for the paths of one device in sysfs and /dev.
std::string InFolder(const std::string& folder, std::string_view name) {
    std::string path = folder;
    path += '/';
    path += name;
    return path;
}

constexpr std::size_t kMaxAttributeLength = 256;
// Nine digits reach at most 999999999, so the value fits a 32-bit unsigned without an overflow
// test in the loop.
constexpr std::size_t kMaxIndexDigits = 9;

// The N of "srN" or "sgN"; nullopt for any other name.
std::optional<unsigned> ParseIndexedName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(prefix.size());
    // The kernel writes no leading zeros: "sr000000001" is no second name of sr1.
    if (digits.empty() || digits.size() > kMaxIndexDigits ||
        (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// Entry names of a directory; empty when it cannot be read.
template <typename Visit>
void ForEachEntry(const std::string& path, Visit visit) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return;
    }
    // The name handed to visit belongs to the directory stream and may be overwritten by the next
    // readdir, so a visitor must copy what it keeps. "." and ".." are passed on too; the index
    // parser turns them down.
    while (const dirent* entry = readdir(dir)) {
        visit(std::string_view(entry->d_name));
    }
    closedir(dir);
}

// A small sysfs attribute with surrounding white space removed; empty when absent. Opened
// without waiting and read only when it is a regular file, as sysfs attributes are: a FIFO or a
// device in a strange tree neither blocks nor feeds the catalog. At most kMaxAttributeLength
// bytes are read.
std::string ReadAttribute(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
    char buffer[kMaxAttributeLength];
    ssize_t length = -1;
    // The type is checked on the open descriptor, not on the path, so the file that was tested is
    // the one that is read. Any failure leaves length at -1 and ends as an empty string, after the
    // descriptor is closed.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        do {
            length = read(fd, buffer, sizeof buffer);
        } while (length < 0 && errno == EINTR);
    }
    close(fd);
    if (length <= 0) {
        return {};
    }
    // read adds no terminating zero, so the view takes its length from the result.
    std::string_view text(buffer, static_cast<std::size_t>(length));
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

S_SYSFS_IDENTITY ReadIdentityAttributes(const std::string& deviceDir) {
    return {ReadAttribute(deviceDir + "/vendor"), ReadAttribute(deviceDir + "/model"),
            ReadAttribute(deviceDir + "/rev")};
}

// Vendor and model are joined by one space only when both exist, so a missing part leaves no stray
// blank. With neither, the block name stands in and the description is not empty.
std::string DescribeDevice(const S_SYSFS_IDENTITY& identity, const std::string& blockName) {
    std::string description = identity.vendor;
    if (!identity.vendor.empty() && !identity.model.empty()) {
        description += ' ';
    }
    description += identity.model;
    return description.empty() ? blockName : description;
}

std::string_view NodeName(std::string_view node) {
    const auto slash = node.find_last_of('/');
    return slash == std::string_view::npos ? node : node.substr(slash + 1);
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

// Parses "MAJOR:MINOR" as the dev attribute holds it: "11:0" gives makedev(11, 0). Malformed text,
// including the empty string of an absent attribute, gives 0, which the callers here treat as an
// unknown number.
dev_t ParseDeviceNumber(const std::string& text) {
    const auto colon = text.find(':');
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // strtoul would accept leading blanks and signs, so both numbers must start with a digit.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() || !isDigit(text[0]) ||
        !isDigit(text[colon + 1])) {
        return 0;
    }
    char* end = nullptr;
    const unsigned long major = std::strtoul(text.c_str(), &end, 10);
    // The first number has to end exactly at the colon and the second at the end of the text,
    // which refuses "11x:0" and "11:0x". ReadAttribute has already removed the trailing newline.
    if (end != text.c_str() + colon) {
        return 0;
    }
    const char* minorText = text.c_str() + colon + 1;
    const unsigned long minor = std::strtoul(minorText, &end, 10);
    if (end == minorText || *end != '\0') {
        return 0;
    }
    return makedev(major, minor);
}

S_SYSFS_IDENTITY ReadSysfsIdentity(const std::string& sysfsRoot, const std::string& blockNode) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare "sr0" is kept
    // whole.
    const std::string name = blockNode.substr(blockNode.find_last_of('/') + 1);
    S_SYSFS_IDENTITY identity;
    // Only srN names go into the sysfs path; any other node gives an empty identity without a file
    // being opened.
    if (!ParseIndexedName(name, "sr")) {
        return identity;
    }
    return ReadIdentityAttributes(sysfsRoot + "/class/block/" + name + "/device");
}

// Collects the srN indices first, then builds one record for each from its attributes and its sg
// entry. A folder that cannot be read gives an empty list, not an error, and missing attributes
// leave the drive listed with empty fields.
std::vector<S_OPTICAL_DEVICE> ScanOpticalDevices(const std::string& sysfsRoot,
                                                 const std::string& devRoot) {
    const std::string classDir = sysfsRoot + "/class/block";
    std::vector<unsigned> indices;
    ForEachEntry(classDir, [&](std::string_view name) {
        if (const auto index = ParseIndexedName(name, "sr")) {
            indices.push_back(*index);
        }
    });
    // Directory order is arbitrary. Sorting by number puts sr2 before sr10 and must come before
    // the cut, so that the lowest indices are the ones kept.
    std::sort(indices.begin(), indices.end());
    if (indices.size() > kMaxDevices) {
        indices.resize(kMaxDevices);
    }

    std::vector<S_OPTICAL_DEVICE> devices;
    devices.reserve(indices.size());
    for (const unsigned index : indices) {
        const std::string blockName = "sr" + std::to_string(index);
        const std::string blockDir = InFolder(classDir, blockName);
        const std::string deviceDir = blockDir + "/device";

        std::optional<unsigned> genericIndex;
        ForEachEntry(deviceDir + "/scsi_generic", [&](std::string_view name) {
            const auto sg = ParseIndexedName(name, "sg");
            // Should several sg entries be present, the lowest number wins, so the choice does not
            // depend on directory order.
            if (sg && (!genericIndex || *sg < *genericIndex)) {
                genericIndex = sg;
            }
        });

        S_OPTICAL_DEVICE device;
        // The record is not in the list yet, so its size is this drive's position. These letters
        // follow the scan order alone; CLetterTable::Update assigns its own.
        device.entry.letter = static_cast<char>(kFirstDeviceLetter + devices.size());
        device.entry.blockNode = InFolder(devRoot, blockName);
        device.identity = ReadIdentityAttributes(deviceDir);
        device.entry.description = DescribeDevice(device.identity, blockName);
        device.blockDevice = ParseDeviceNumber(ReadAttribute(blockDir + "/dev"));
        if (genericIndex) {
            const std::string genericName = "sg" + std::to_string(*genericIndex);
            device.genericNode = true;
            device.entry.node = InFolder(devRoot, genericName);
            device.commandDevice = ParseDeviceNumber(
                ReadAttribute(InFolder(deviceDir + "/scsi_generic", genericName) + "/dev"));
        } else {
            // Without an sg node, commands go to the block node itself, and both device numbers
            // are then the same.
            device.entry.node = device.entry.blockNode;
            device.commandDevice = device.blockDevice;
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

// Checks a drive found earlier against sysfs as it is now, without a full scan. The names come
// from the stored nodes; only their last path part is used, since the device folder may be any
// root.
bool IsOpticalDeviceListed(const std::string& sysfsRoot, const S_OPTICAL_DEVICE& device) {
    const std::string blockDir =
        sysfsRoot + "/class/block/" + std::string(NodeName(device.entry.blockNode));
    if (!Exists(blockDir)) {
        return false;
    }
    // A stored number of 0 means it was unknown at the scan, so there is nothing to compare and
    // the name alone decides.
    if (device.blockDevice != 0 &&
        ParseDeviceNumber(ReadAttribute(blockDir + "/dev")) != device.blockDevice) {
        return false;  // another drive took the name meanwhile
    }
    // A drive that was found with an sg node counts as gone once that node is gone, even while its
    // srN remains.
    return !device.genericNode ||
           Exists(blockDir + "/device/scsi_generic/" + std::string(NodeName(device.entry.node)));
}

namespace {

// A drive that stayed: the same srN, device number and identity as before.
bool Stayed(const S_OPTICAL_DEVICE& now, const S_OPTICAL_DEVICE& before) {
    // The command node is left out of the comparison, so a drive whose sg number changed still
    // counts as the same one.
    return now.entry.blockNode == before.entry.blockNode && now.blockDevice == before.blockDevice &&
           now.identity == before.identity;
}

// A drive that came back takes the letter that waits for it; one without any identity cannot be
// told from another and is taken for new. (Slot: the letter table's own record.)
template <typename Slot>
Slot* WaitingSlot(std::vector<Slot>& slots, const S_OPTICAL_DEVICE& device) {
    if (device.identity.IsEmpty()) {
        return nullptr;
    }
    for (Slot& slot : slots) {
        // Slots in use are passed over, so two drives with equal identities get separate slots:
        // once the first has taken one, it is present and no longer matches.
        if (!slot.present && slot.device.identity == device.identity) {
            return &slot;
        }
    }
    return nullptr;
}

}  // namespace

// Matches a new scan to the known slots in two passes. If sr0 and sr1 hold slots 0 and 1 and sr0
// is unplugged, slot 1 does not move; should the first drive return as sr2 with the same identity,
// it gets slot 0 back. Slots are never removed, so an absent drive keeps its letter reserved.
void CLetterTable::Update(std::vector<S_OPTICAL_DEVICE> scanned) {
    std::vector<bool> taken(scanned.size(), false);
    for (S_SLOT& slot : m_vSlots) {
        slot.present = false;
        for (std::size_t i = 0; i < scanned.size(); ++i) {
            const S_OPTICAL_DEVICE& candidate = scanned[i];
            // A scanned drive can be claimed by one slot only. The whole record is then copied
            // over the old one, which refreshes fields that Stayed does not compare, such as the
            // command node.
            if (!taken[i] && Stayed(candidate, slot.device)) {
                slot.device = candidate;
                slot.present = true;
                taken[i] = true;
                break;
            }
        }
    }
    // Runs only after every slot has its final present flag. In a single pass, a newly found drive
    // could take a slot whose own drive had not been matched yet.
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        if (taken[i]) {
            continue;
        }
        S_SLOT* home = WaitingSlot(m_vSlots, scanned[i]);
        if (home == nullptr) {
            if (m_vSlots.size() >= kMaxDevices) {
                continue;  // no letter left
            }
            // Adding a slot may move the others in memory, so home is used at once and not kept
            // for the next drive.
            home = &m_vSlots.emplace_back();
        }
        home->device = std::move(scanned[i]);
        home->present = true;
    }
    // The copied records still carry the letters of the scan, so the letter is set again from the
    // slot's position.
    for (std::size_t index = 0; index < m_vSlots.size(); ++index) {
        m_vSlots[index].device.entry.letter = static_cast<char>(kFirstDeviceLetter + index);
    }
}

// Gives nullptr for a letter below the first, beyond the last slot, or of a drive that is absent
// now. The pointer leads into the table, so do not keep it across Update, which may overwrite or
// move the record.
const S_OPTICAL_DEVICE* CLetterTable::Find(char letter) const {
    if (letter < kFirstDeviceLetter) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(letter - kFirstDeviceLetter);
    return index < m_vSlots.size() && m_vSlots[index].present ? &m_vSlots[index].device : nullptr;
}

// Drives come in letter order with the absent ones left out, so a position in this list is not a
// slot index. The pointers last no longer than those from Find.
std::vector<const S_OPTICAL_DEVICE*> CLetterTable::Present() const {
    std::vector<const S_OPTICAL_DEVICE*> devices;
    for (const S_SLOT& slot : m_vSlots) {
        if (slot.present) {
            devices.push_back(&slot.device);
        }
    }
    return devices;
}

}  // namespace platform
