// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// halvern-drive diagnose: what a bug report needs about the system and its optical drives, and
// nothing private. It sends only the commands of "list --all".
#include <ostream>
#include <string>
#include <string_view>

#include "drive/DriveIdentity.h"
#include "platform/scsi/ScsiCapture.h"
#include "platform/scsi/ScsiTransport.h"

namespace cli {

// Where the system is read; tests point them at a fake tree.
struct S_DIAGNOSE_ROOTS {
    std::string sysfs = "/sys";
    std::string proc = "/proc";
    std::string osRelease = "/etc/os-release";
    // A replay's capture header: the report tells the recording's system and devices, not
    // this machine's, and marks the nodes as replayed.
    const platform::S_CAPTURE_HEADER* replayed = nullptr;
};

// Prints the report (JSON with json) on out; always 0.
int RunDiagnose(bool json, const S_DIAGNOSE_ROOTS& roots, std::ostream& out);

// Why a drive with this identity answer is or is not supported ("supported, offers the CD
// check", "not supported: the drive gave no identity answer", ...). What a drive that gave no
// identity said instead (its sense) is told, and the family its INQUIRY names.
std::string DescribeDriveSupport(const S_IDENTITY_ANSWER& answer);

// Why one optical device is or is not supported, as list --all and diagnose tell it.
struct S_DEVICE_VERDICT {
    std::string verdict;  // "supported", "cannot-open", "no-identity", "not-supported"
    std::string text;     // the same in words
    S_IDENTITY_ANSWER answer;
    bool supported = false;
    bool cdCheck = false;
};
// Asks the device its identity and INQUIRY (opening it once); a device that cannot be opened
// is "cannot-open", with the node and the system's reason, and is asked nothing.
S_DEVICE_VERDICT JudgeDevice(const platform::DeviceEntry& device);
// The verdict of an answer already read; a drive not opened gets the system's refusal of node.
S_DEVICE_VERDICT JudgeAnswer(S_IDENTITY_ANSWER answer, const std::string& node);

// Text from a drive or a file as it may reach a terminal: control characters, DEL, the
// bidirectional formatting controls and bytes that are no valid UTF-8 become \xNN (of each of
// their bytes), a backslash becomes "\\".
std::string EscapeForTerminal(std::string_view text);

// A drive's INQUIRY or identity text (the drive layer's text, one character per drive byte) as
// the drive's own bytes again. The JSON output carries these texts so, and its writing reads
// them as UTF-8: bytes that are not UTF-8 become U+FFFD there. (A medium identifier stays one
// character per byte.)
std::string DriveTextBytes(std::string_view text);

}  // namespace cli
