// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON as the programs write it (the command line's output, capture files): the one place where
// a value becomes text, so no string in it can act on a terminal that shows it.
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace platform {

// value as JSON text, on one line (indent -1) or indented. Strings keep their characters,
// except that bytes that are not UTF-8 become U+FFFD and every character IsInvisibleControl
// names (C0, DEL, C1, the bidirectional formatting controls, the line and paragraph
// separators) is written as a \u escape; a JSON reader reads the same string back.
std::string DumpJson(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace platform
