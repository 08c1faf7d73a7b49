// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator/JsonFieldReader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace emu {

// Turns parsed JSON values into checked C++ values and reports the place and reason of a value it
// refuses. The key-based readers look a key up through CObjectReader and treat an absent one as
// success, so the caller's default stays. A refusal goes through CJsonFieldReader::Fail, whose
// false result is handed straight back to the caller. The value readers store their result only
// after the last check, so a refused value leaves the caller's variable as it was.
bool IsPrintable(std::string_view text) {
    // A byte of a UTF-8 sequence fails whether char is signed (below 0x20) or unsigned (above
    // 0x7E).
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string Str(std::uint64_t value) {
    return std::to_string(value);
}

std::string Join(const std::string& path, std::string_view key) {
    // The top level has an empty path, so its keys get no leading dot; below it, "drives[0]" and
    // "disc" give "drives[0].disc".
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string Item(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// Hex letters count only after the prefix: "1F" is refused, "0x1F" gives 1 * 16 + 15 = 31. After a
// bad character value holds the digits read so far, so use it only when the result is true.
bool ParseUnsignedText(std::string_view text, std::uint64_t& value) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    // Sixteen hex digits just fill 64 bits and sixteen decimal digits stay well below that, so the
    // loop can't overflow.
    if (text.empty() || text.size() > 16) {
        return false;
    }
    value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        value = value * base + static_cast<std::uint64_t>(digit);
    }
    return true;
}

std::string RangeText(std::uint64_t min, std::uint64_t max) {
    return Str(min) + " to " + Str(max);
}

// A whole number, given as a JSON number or as text ("0x1F" or "31").
bool ReadNumber(CJsonFieldReader& reader, const Json& value, const std::string& path,
                std::uint64_t min, std::uint64_t max, std::uint64_t& out) {
    std::uint64_t number = 0;
    if (value.is_number_unsigned()) {
        number = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        return reader.Fail(
            path, "value " + value.dump() + " is out of range (" + RangeText(min, max) + ")");
    } else if (!value.is_string() ||
               !ParseUnsignedText(value.get_ref<const std::string&>(), number)) {
        return reader.Fail(path, "must be a whole number from " + RangeText(min, max));
    }
    if (number < min || number > max) {
        return reader.Fail(
            path, "value " + Str(number) + " is out of range (" + RangeText(min, max) + ")");
    }
    out = number;
    return true;
}

bool ReadKey(const CObjectReader& object, std::string_view key, bool& out) {
    const Json* value = object.Get(key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_boolean()) {
        return object.Reader().Fail(object.PathOf(key), "must be true or false");
    }
    out = value->get<bool>();
    return true;
}

bool ReadText(CJsonFieldReader& reader, const Json& value, const std::string& path,
              std::size_t maxLength, std::string& out) {
    if (!value.is_string()) {
        return reader.Fail(path, "must be a text");
    }
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() > maxLength) {
        return reader.Fail(path, "is longer than " + Str(maxLength) + " characters");
    }
    if (!IsPrintable(text)) {
        return reader.Fail(path, "must hold printable ASCII characters only");
    }
    out = text;
    return true;
}

bool ReadTextKey(const CObjectReader& object, std::string_view key, std::size_t maxLength,
                 std::string& out) {
    const Json* value = object.Get(key);
    return value == nullptr ||
           ReadText(object.Reader(), *value, object.PathOf(key), maxLength, out);
}

bool ReadChoice(const CObjectReader& object, std::string_view key,
                std::initializer_list<std::string_view> names, std::size_t& index) {
    const Json* value = object.Get(key);
    if (value == nullptr) {
        return true;
    }
    // A value of another type and an unknown name both fall through to the message that lists the
    // choices. The comparison is case-sensitive.
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        const auto found = std::find(names.begin(), names.end(), text);
        if (found != names.end()) {
            index = static_cast<std::size_t>(found - names.begin());
            return true;
        }
    }
    std::string list;
    for (std::string_view name : names) {
        list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    }
    return object.Reader().Fail(object.PathOf(key), "must be one of " + list);
}

// Hex bytes such as "3C 01 F4" or "3c01f4".
bool ReadHexBytes(CJsonFieldReader& reader, const Json& value, const std::string& path,
                  std::size_t minCount, std::size_t maxCount, std::vector<std::uint8_t>& out) {
    const std::string how = "must be hex bytes such as \"3C 01 F4\"";
    if (!value.is_string()) {
        return reader.Fail(path, how);
    }
    std::string digits;
    for (char c : value.get_ref<const std::string&>()) {
        // Blanks are dropped wherever they stand, so they needn't separate whole bytes: "3 C0 1"
        // reads as 3C 01.
        if (c == ' ') {
            continue;
        }
        // The cast matters because isxdigit is undefined for negative char values other than EOF.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return reader.Fail(path, how);
        }
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0) {
        return reader.Fail(path, how);
    }
    const std::size_t count = digits.size() / 2;
    if (count < minCount || count > maxCount) {
        return reader.Fail(path, "must hold " + RangeText(minCount, maxCount) + " bytes");
    }
    out.clear();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t byte = 0;
        // For "3C01F4" and i = 1 this parses "0x01". The result needs no check, as the digits were
        // verified above.
        ParseUnsignedText("0x" + digits.substr(2 * i, 2), byte);
        out.push_back(static_cast<std::uint8_t>(byte));
    }
    return true;
}

bool ReadDecimal(CJsonFieldReader& reader, const Json& value, const std::string& path, double min,
                 double max, double& out) {
    double number = 0.0;
    bool ok = false;
    if (value.is_number()) {
        number = value.get<double>();
        ok = true;
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        // strtod must use up the whole text, so "28.4mm" fails. Empty text needs its own test,
        // because there end also equals the end of the text.
        ok = !text.empty() && end == text.c_str() + text.size();
    }
    // A stream prints 0.5 as "0.5", where std::to_string would give "0.500000".
    std::ostringstream range;
    range << min << " to " << max;
    // Written as a negated range test so that NaN, which strtod accepts as "nan", is refused: each
    // comparison with it is false.
    if (!ok || !(number >= min && number <= max)) {
        return reader.Fail(path, "must be a number from " + range.str());
    }
    out = number;
    return true;
}

}  // namespace emu
