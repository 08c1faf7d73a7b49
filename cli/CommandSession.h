// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line's session offers the commands that live in files of their own (apply,
// metrics): the drives to work on and the failure report, the same as every other command's.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "drive/DriveIdentity.h"

namespace cli {

class ICommandSession {
public:
    // Every supported drive (all), else the one --drive names or the first one. Empty when there
    // is none; the failure is then reported and status holds its exit status.
    virtual std::vector<S_SCANNED_DRIVE> ChooseDrives(bool all, int& status) = 0;
    // The message on standard error and, with --json, the failure object (extra beside it).
    virtual int Fail(int status, const std::string& code, const std::string& message,
                     nlohmann::ordered_json extra) = 0;
    // How many drive commands the system has refused so far.
    virtual int RefusedCommands() const = 0;

protected:
    ~ICommandSession() = default;
};

}  // namespace cli
