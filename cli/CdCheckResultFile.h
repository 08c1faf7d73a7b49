// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The last CD check result of each drive, kept by cdcheck in the user's state folder
// ($XDG_STATE_HOME/halvern-drive/cdcheck-D.json) for metrics to export.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace cli {

struct S_KEPT_CDCHECK {
    std::string label;      // the drive's label when it was checked: a result of another drive
                            // that has the letter now is not its result
    std::string mode;       // "full", "quick"
    std::string level;      // "A" to "D"
    std::string condition;  // "good", "normal", "low", "bad"
    std::uint64_t levelB = 0;
    std::uint64_t levelC = 0;
    std::uint64_t levelD = 0;
    std::int64_t finished = 0;  // seconds since 1970
};

// The file of drive letter in folder.
std::string KeptCdCheckPath(const std::string& folder, char letter);
// The state folder of the user ("" when neither XDG_STATE_HOME nor HOME is set).
std::string KeptCdCheckFolder();

// Keeps result (cdcheck --json's mode, level, condition and samples) as letter's last result;
// false with a message in error.
bool KeepCdCheckResult(char letter, const std::string& label, const nlohmann::ordered_json& result,
                       std::int64_t finished, std::string& error);

// The kept result of letter in folder; std::nullopt when there is none or it is not one.
std::optional<S_KEPT_CDCHECK> ReadKeptCdCheck(const std::string& folder, char letter);

}  // namespace cli
