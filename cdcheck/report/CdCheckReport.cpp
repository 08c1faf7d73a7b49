// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdcheck/report/CdCheckReport.h"

#include <charconv>
#include <cstddef>

#include "cdcheck/model/CdCheckGrade.h"
#include "resources/strings/StringIds.h"
#include "resources/strings/StringTable.h"

namespace {

// Appends value with at least width digits, padded with zeros or spaces.
void AppendInteger(std::string& out, long long value, std::size_t width, bool zeroPad) {
    // Room for any 64-bit value with its sign (at most 20 characters), so the conversion cannot
    // fail. to_chars writes no terminator; the length comes from end.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    static_cast<void>(error);
    std::string_view text(digits, static_cast<std::size_t>(end - digits));
    const bool negative = !text.empty() && text.front() == '-';
    // The width is a minimum: a longer number is written whole, never cut.
    if (text.size() >= width) {
        out += text;
        return;
    }
    const std::size_t padding = width - text.size();
    if (zeroPad) {
        // The sign must precede the zeros, and it already counts towards the width: -5 with width
        // 3 becomes -05.
        if (negative) {
            out += '-';
            text.remove_prefix(1);
        }
        out.append(padding, '0');
    } else {
        out.append(padding, ' ');
    }
    out += text;
}

}  // namespace

// Splits 0x00RRGGBB into bytes: level C's 0xFFA500 gives 255, 165, 0.
ui::S_COLOR LevelReportColor(int level) {
    const std::uint32_t rgb = LevelReportColour(level);
    return ui::S_COLOR{static_cast<std::uint8_t>((rgb >> 16) & 0xFF),
                       static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                       static_cast<std::uint8_t>(rgb & 0xFF)};
}

// Reads result several times without locking, so the caller must keep it unchanged meanwhile.
// Pieces without a colour carry nullopt.
std::vector<ui::S_TEXT_RUN> BuildInspectionReport(const CInspectionResult& result) {
    std::vector<ui::S_TEXT_RUN> pieces;
    const int worst = result.worstLevel;
    pieces.push_back({resources::LoadString(IDS_RESULT_PREFIX), std::nullopt});
    pieces.push_back({resources::LoadString(LevelNameId(worst)) + "\r\n", LevelReportColor(worst)});
    pieces.push_back({resources::LoadString(LevelConditionId(worst)), std::nullopt});
    const std::string_view trackLine = resources::LoadStringText(IDS_TRACK_LINE);
    // Track numbers start at 1; a maxTrack of 0 yields no track pieces.
    for (int track = 1; track <= result.maxTrack; ++track) {
        // TrackWorstLevel answers level A for numbers outside the table.
        const int level = result.TrackWorstLevel(track);
        pieces.push_back({FormatIntegers(trackLine, {track}), std::nullopt});
        pieces.push_back({resources::LoadString(LevelLetterId(level)), LevelReportColor(level)});
    }
    pieces.push_back({"\r\n", std::nullopt});
    return pieces;
}

// Values are used from left to right. Surplus values are ignored, and a conversion with no value
// left stays in the text as written.
std::string FormatIntegers(std::string_view format, std::initializer_list<long long> values) {
    std::string out;
    out.reserve(format.size() + 8);
    const long long* next = values.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // %[0][width]d
        std::size_t j = i + 1;
        bool zeroPad = false;
        // A leading 0 is the padding flag, not part of the width: %02d with 5 gives 05.
        if (j < format.size() && format[j] == '0') {
            zeroPad = true;
            ++j;
        }
        std::size_t width = 0;
        // The bound stops the width at three digits, so a long run of digits cannot overflow it.
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 100) {
            width = width * 10 + static_cast<std::size_t>(format[j] - '0');
            ++j;
        }
        if (j < format.size() && format[j] == 'd' && next != values.end()) {
            AppendInteger(out, *next, width, zeroPad);
            ++next;
            i = j + 1;
            continue;
        }
        // Only the percent sign is copied; the characters after it are scanned again as ordinary
        // text.
        out += c;  // not a conversion this formatter knows: keep it literally
        ++i;
    }
    return out;
}
