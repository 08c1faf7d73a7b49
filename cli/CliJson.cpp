// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliJson.h"

namespace cli {

using json = nlohmann::ordered_json;

std::string JsonLine(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

json BusyJson(const S_DRIVE_BUSY& busy) {
    json holder = nullptr;
    if (busy.holder && busy.holder->pid > 0) {
        holder = {
            {"pid", busy.holder->pid},
            {"program", busy.holder->program.empty() ? json(nullptr) : json(busy.holder->program)}};
    }
    return {{"kind", busy.kind == S_DRIVE_BUSY::Kind::Writer ? "exclusive-holder" : "locked"},
            {"holder", holder},
            {"message", busy.Describe()}};
}

}  // namespace cli
