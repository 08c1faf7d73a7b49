// SPDX-License-Identifier: GPL-3.0-or-later
// JSON as the programs write it: nothing in a string acts on a terminal, and a reader gets the
// same string back.
#include "platform/locale/JsonText.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using json = nlohmann::ordered_json;

TEST(JsonTextTest, ControlsAreEscapedAndForeignBytesReplaced) {
    const struct {
        std::string text;
        std::string dumped;  // the JSON string
    } cases[] = {
        {"plain", "\"plain\""},
        {"\x1b[2J\x07\n", "\"\\u001b[2J\\u0007\\n\""},  // C0 as the dump writes it
        {"del\x7f", "\"del\\u007f\""},                  // DEL
        {"\xc2\x80\xc2\x9b"
         "2J\xc2\x9f",
         "\"\\u0080\\u009b2J\\u009f\""},               // C1, CSI among them
        {"\xc2\xa0\xc3\xbf", "\"\xc2\xa0\xc3\xbf\""},  // U+00A0 and U+00FF stay
        {"a\xe2\x80\xae"
         "b\xe2\x81\xa6\xd8\x9c",
         "\"a\\u202eb\\u2066\\u061c\""},                     // bidi controls
        {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},  // line and paragraph separators
        {"\xe6\x97\xa5\xe6\x9c\xac", "\"\xe6\x97\xa5\xe6\x9c\xac\""},
        {"bad \xff\xfe end", "\"bad \xef\xbf\xbd\xef\xbf\xbd end\""},  // not UTF-8: U+FFFD
        {"\xc2", "\"\xef\xbf\xbd\""},                                  // cut off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dumped);
        EXPECT_EQ(platform::DumpJson(json(c.text)), c.dumped);
        EXPECT_EQ(platform::DumpJson(json{{"key", c.text}}), "{\"key\":" + c.dumped + "}");
    }
}

// Every character from U+0000 to U+FFFF in one string: the text has no byte below 0x20, no DEL
// and no C1 control, and reads back as the same string.
TEST(JsonTextTest, EveryCharacterReadsBackAndNoneActsOnTheTerminal) {
    std::string every;
    for (std::uint32_t code = 0; code < 0x10000; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) {
            continue;
        }
        if (code < 0x80) {
            every.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            every.push_back(static_cast<char>(0xC0 | (code >> 6)));
            every.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            every.push_back(static_cast<char>(0xE0 | (code >> 12)));
            every.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            every.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    const std::string dumped = platform::DumpJson(json{{"all", every}});
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(dumped[i]);
        ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << i;
        if (byte == 0xC2 && i + 1 < dumped.size()) {
            ASSERT_GE(static_cast<unsigned char>(dumped[i + 1]), 0xA0) << i;
        }
    }
    EXPECT_EQ(json::parse(dumped).at("all").get<std::string>(), every);
}

TEST(JsonTextTest, IndentedDumpKeepsItsLineBreaks) {
    EXPECT_EQ(platform::DumpJson(json{{"a", "\x7f"}, {"b", 1}}, 2),
              "{\n  \"a\": \"\\u007f\",\n  \"b\": 1\n}");
}

}  // namespace
