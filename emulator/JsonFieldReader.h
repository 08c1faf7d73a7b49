// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A reader of JSON fields with messages "SOURCE: PATH: REASON": objects with a fixed set of
// keys, whole numbers (JSON numbers or "0x1F" text), decimals, texts, choices and hex bytes.
// Each reader reports the first fault and returns false; later checks are skipped.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emu {

using Json = nlohmann::json;

// Collects the first error; every later check is skipped.
class CJsonFieldReader {
public:
    explicit CJsonFieldReader(std::string source) : m_source(std::move(source)) {}
    bool Fail(const std::string& path, const std::string& reason) {
        if (m_error.empty()) {
            m_error = m_source + ": " + (path.empty() ? "top level" : path) + ": " + reason;
        }
        return false;
    }
    const std::string& Error() const { return m_error; }

private:
    std::string m_source;
    std::string m_error;
};

// "path.key" and "path[index]" of messages.
std::string Join(const std::string& path, std::string_view key);
std::string Item(const std::string& path, std::size_t index);
// Decimal text of a number, for messages.
std::string Str(std::uint64_t value);
// Printable ASCII only (0x20 to 0x7E).
bool IsPrintable(std::string_view text);

// One JSON object with its allowed keys; any other key (but "comment") is refused at once.
class CObjectReader {
public:
    CObjectReader(CJsonFieldReader& reader, const Json& value, std::string path,
                  std::initializer_list<std::string_view> keys)
        : m_reader(reader), m_value(value), m_path(std::move(path)) {
        if (!value.is_object()) {
            m_bOk = reader.Fail(m_path, "must be a JSON object");
            return;
        }
        for (const auto& [key, item] : value.items()) {
            const bool known =
                key == "comment" || std::find(keys.begin(), keys.end(), key) != keys.end();
            if (!known) {
                m_bOk = reader.Fail(Join(m_path, key), "unknown key");
                return;
            }
            if (key == "comment" && !item.is_string()) {
                m_bOk = reader.Fail(Join(m_path, key), "must be a text");
                return;
            }
        }
    }
    bool Ok() const { return m_bOk; }
    // The value of a key, or nullptr when it is absent.
    const Json* Get(std::string_view key) const {
        const auto found = m_value.find(key);
        return found == m_value.end() ? nullptr : &*found;
    }
    std::string PathOf(std::string_view key) const { return Join(m_path, key); }
    const std::string& Path() const { return m_path; }
    CJsonFieldReader& Reader() const { return m_reader; }

private:
    CJsonFieldReader& m_reader;
    const Json& m_value;
    std::string m_path;
    bool m_bOk = true;
};

// "0x1F" or "31": false for anything else, and for more than 16 digits.
bool ParseUnsignedText(std::string_view text, std::uint64_t& value);
std::string RangeText(std::uint64_t min, std::uint64_t max);

// A whole number, given as a JSON number or as text ("0x1F" or "31").
bool ReadNumber(CJsonFieldReader& reader, const Json& value, const std::string& path,
                std::uint64_t min, std::uint64_t max, std::uint64_t& out);

// The number of an optional key; out is untouched when the key is absent.
template <typename T>
bool ReadKey(const CObjectReader& object, std::string_view key, std::uint64_t min,
             std::uint64_t max, T& out) {
    const Json* value = object.Get(key);
    if (value == nullptr) {
        return true;
    }
    std::uint64_t number = 0;
    if (!ReadNumber(object.Reader(), *value, object.PathOf(key), min, max, number)) {
        return false;
    }
    out = static_cast<T>(number);
    return true;
}

bool ReadKey(const CObjectReader& object, std::string_view key, bool& out);
bool ReadText(CJsonFieldReader& reader, const Json& value, const std::string& path,
              std::size_t maxLength, std::string& out);
bool ReadTextKey(const CObjectReader& object, std::string_view key, std::size_t maxLength,
                 std::string& out);
// One of a list of names; index receives its position.
bool ReadChoice(const CObjectReader& object, std::string_view key,
                std::initializer_list<std::string_view> names, std::size_t& index);
// Hex bytes such as "3C 01 F4" or "3c01f4".
bool ReadHexBytes(CJsonFieldReader& reader, const Json& value, const std::string& path,
                  std::size_t minCount, std::size_t maxCount, std::vector<std::uint8_t>& out);
// A number with a fraction, given as a JSON number or as decimal text ("28.4").
bool ReadDecimal(CJsonFieldReader& reader, const Json& value, const std::string& path, double min,
                 double max, double& out);

// [first, last]: two numbers, the first not above the second.
template <typename ReadOne>
bool ReadRange(CJsonFieldReader& reader, const Json& value, const std::string& path,
               ReadOne readOne) {
    if (!value.is_array() || value.size() != 2) {
        return reader.Fail(path, "must be a pair [from, to]");
    }
    return readOne(value[0], Item(path, 0), 0) && readOne(value[1], Item(path, 1), 1);
}

}  // namespace emu
