// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// halvern-drive apply: a drive's feature settings as desired state. The file holds any part of
// settings --json's "settings" object; apply reads the drive, and changes what differs through
// the settings pages, as set does, in an order that lifts the restrictions the file takes off
// (the Video and Audio preset, Peak Power Reducer) first and adds those it puts on last.
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/DriveClaim.h"

class CSelectedDrive;

namespace cli {

struct S_CLI_OPTIONS;
class ICommandSession;

// A file's desired settings, checked: an object whose keys are keys of the settings object.
struct S_DESIRED_SETTINGS {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
};

// The settings in text (one JSON object); std::nullopt with a message naming the key when a key
// is unknown, a value has the wrong type or lies outside its range, or two values contradict
// each other.
std::optional<S_DESIRED_SETTINGS> ParseDesiredSettings(std::string_view text, std::string& error);

struct S_APPLY_REFUSAL {
    std::string key;
    std::string reason;   // "read-only", "no-value", "not-supported", "peak-power-reducer-on", ...
    std::string message;  // the same in words
};

// What apply did to one drive (or, with check, would do).
struct S_APPLY_REPORT {
    std::vector<std::string> changed;    // keys that differed and hold now (check: that differ)
    std::vector<std::string> unchanged;  // keys that held already
    std::vector<S_APPLY_REFUSAL> refused;
    std::vector<std::string> notTaken;  // keys the drive does not report afterwards
    std::optional<S_DRIVE_BUSY> busy;   // the drive was busy: nothing was sent to it
};

// Applies desired to drive's present session under one claim of the drive: a change claim that
// waits drive.ChangeWait(), or for check a reading claim that waits as long and sends only the
// queries of settings. The page's questions are answered with OK: the file is the answer.
S_APPLY_REPORT ApplyDesiredSettings(CSelectedDrive& drive, const S_DESIRED_SETTINGS& desired,
                                    bool save, bool check);

// 6 busy, 1 a value not taken, 5 a refusal, else 0.
int ApplyExitStatus(const S_APPLY_REPORT& report);

// The command: reads FILE (or standard input for "-"), then applies it to the drive (or every
// drive with --all) and prints the report.
int RunApplyCommand(ICommandSession& session, const S_CLI_OPTIONS& options, std::ostream& out,
                    std::ostream& err, std::istream& in);

}  // namespace cli
