// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the supported drives and naming them.
#include <string>
#include <string_view>
#include <vector>

#include "drive/ScsiDevice.h"

// Vendor identity text of buffer 0xF1; empty when the drive cannot be opened or does not answer.
// Opens the drive of letter for this question alone and closes it again.
std::string ReadDriveIdentity(char letter);
// "E : <INQUIRY text>"; empty when the drive cannot be opened. Opens the drive for this alone.
std::string GetDriveLabel(char letter);
// "VKD-M07", "VKD-M09" or the model text of an open drive.
std::string GetModelFamily(ScsiDevice& device);
// The identity and model texts of an open drive: the same two commands a scan sends.
S_DRIVE_FINGERPRINT ReadDriveFingerprint(ScsiDevice& device);
bool IsSupportedDrive(std::string_view identity);
bool SupportsCdCheck(std::string_view identity);

// One listed drive as the drive list shows it.
struct S_SCANNED_DRIVE {
    char letter = 0;
    std::string label;
    bool cdCheckSupported = false;
    // What the scan read: a session on the drive knows it by this when it looks for it again.
    S_DRIVE_FINGERPRINT fingerprint;
};

// Probes the letters C to Z in rising order and lists the supported drives. Leaves no drive
// open.
std::vector<S_SCANNED_DRIVE> ScanSupportedDrives();
