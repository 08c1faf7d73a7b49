// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text report of a finished CD check as coloured pieces: the page appends them to its rich
// edit, the command line prints them with terminal colours.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdcheck/model/CdCheckResult.h"
#include "platform/ui/DialogControls.h"

// The report colour of a level (black for level A, which still counts as a colour).
ui::S_COLOR LevelReportColor(int level);

// The pieces of the report in order, each with its colour or none for the default format:
//   "Result : "; the name of worstLevel + "\r\n" in its colour; the condition text of
//   worstLevel; for t = 1..maxTrack the track line (string 122 with t) and the letter of
//   TrackWorstLevel(t) in its colour; a final "\r\n".
// Texts come from the string table of the user's language.
std::vector<ui::S_TEXT_RUN> BuildInspectionReport(const CInspectionResult& result);

// Formats a string-table text that holds integer conversions (%d, %02d, %5d, ...; %% for a
// percent sign) with the values in order. Anything else is copied as it stands; a conversion
// without a value left is copied as it stands too, so a text can never read past its values.
std::string FormatIntegers(std::string_view format, std::initializer_list<long long> values);
