// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the supported drives and naming them.
#include <array>
#include <cstdint>
#include <optional>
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

// What a drive said to the identity question, and to INQUIRY when that was asked too.
struct S_IDENTITY_ANSWER {
    bool opened = false;   // false: the drive could not be opened, nothing was asked
    std::string identity;  // empty when the drive gave none
    // Sense key, ASC and ASCQ when the identity command ended with CHECK CONDITION.
    std::optional<std::array<std::uint8_t, 3>> identitySense;
    bool inquiryAnswered = false;
    std::string inquiry;  // INQUIRY bytes 8..44, the text of the drive's label
    std::string model;    // INQUIRY bytes 8..47
};

// Opens the drive of letter once and asks its identity, then (withInquiry) INQUIRY: the two
// commands a listing of every device sends. Closes the drive again.
S_IDENTITY_ANSWER AskDriveIdentity(char letter, bool withInquiry);

// The model family INQUIRY names ("VKD-M07", "VKD-M09"); empty when it names neither.
std::string FamilyOfModel(const std::string& model);

// Probes the letters C to Z in rising order and lists the supported drives. Leaves no drive
// open.
std::vector<S_SCANNED_DRIVE> ScanSupportedDrives();
// The same for one letter alone, sending to that drive only what the full scan sends it; empty
// when it holds no supported drive. answer receives what the drive said to the identity
// question.
std::optional<S_SCANNED_DRIVE> ScanDrive(char letter, S_IDENTITY_ANSWER* answer = nullptr);
