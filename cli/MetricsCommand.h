// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// halvern-drive metrics: the drives and their state in the Prometheus text exposition format,
// for node_exporter's textfile collector. It sends the queries of status and settings, never a
// change, and reads each drive under a reading claim: a busy drive is skipped and says so.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/CdCheckResultFile.h"
#include "cli/SettingsSnapshot.h"
#include "drive/DiscQueries.h"

namespace cli {

struct S_CLI_OPTIONS;
class ICommandSession;

// What metrics knows of one drive.
struct S_DRIVE_METRICS {
    char letter = 0;
    std::string family;
    std::string node;
    std::string label;
    bool cdCheck = false;
    bool busy = false;  // another program held it: nothing was read
    bool read = false;  // its settings were read (not busy, opened, no command refused)
    S_SETTINGS_SNAPSHOT settings;
    std::optional<AmbrisaCounters> counters;  // with Real Time Ambrisa
    int qualityLevel = 0;
    bool discPresent = false;
    std::optional<S_KEPT_CDCHECK> cdCheckResult;
};

// The exposition of drives: HELP and TYPE for every family, each family's samples together.
std::string FormatMetrics(const std::vector<S_DRIVE_METRICS>& drives);

int RunMetricsCommand(ICommandSession& session, const S_CLI_OPTIONS& options, std::ostream& out,
                      std::ostream& err);

}  // namespace cli
