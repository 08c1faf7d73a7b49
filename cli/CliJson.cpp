// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliJson.h"

#include "platform/locale/JsonText.h"

namespace cli {

using json = nlohmann::ordered_json;

std::string JsonLine(const json& value) {
    return platform::DumpJson(value) + "\n";
}

// holder stays null unless a process id above 0 is known, and an empty program name becomes null
// too, so a reader meets null and not 0 or "". A kind other than Writer reads "locked".
json BusyJson(const S_DRIVE_BUSY& busy, const std::string& description) {
    json holder = nullptr;
    if (busy.holder && busy.holder->pid > 0) {
        holder = {
            {"pid", busy.holder->pid},
            {"program", busy.holder->program.empty() ? json(nullptr) : json(busy.holder->program)}};
    }
    return {{"kind", busy.kind == S_DRIVE_BUSY::Kind::Writer ? "exclusive-holder" : "locked"},
            {"holder", holder},
            {"message", description}};
}

}  // namespace cli
