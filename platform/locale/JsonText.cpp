// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/locale/JsonText.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/locale/PrintableText.h"

namespace platform {

std::string DumpJson(const nlohmann::ordered_json& value, int indent) {
    // The dump escapes C0 in strings and makes the text valid UTF-8; DEL and the other
    // characters can only stand inside strings, since all else of JSON is printable ASCII.
    const std::string dumped =
        value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string text;
    text.reserve(dumped.size());
    for (std::size_t at = 0; at < dumped.size();) {
        std::uint32_t code = 0;
        const std::size_t decoded = DecodeUtf8(dumped, at, code);
        const std::size_t length = decoded > 0 ? decoded : 1;
        // Line breaks of an indented dump are its own; C0 in strings is escaped already.
        if (decoded > 0 && code >= 0x20 && IsInvisibleControl(code)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            text += escape;
        } else {
            text.append(dumped, at, length);
        }
        at += length;
    }
    return text;
}

}  // namespace platform
