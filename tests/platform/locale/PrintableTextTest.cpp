// SPDX-License-Identifier: GPL-3.0-or-later
// Escaping of text from drives and files before it reaches a terminal or a window.
#include "platform/locale/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::EscapeUnprintable;
using platform::ETextOrigin;

TEST(PrintableTextTest, ControlsAndForeignBytesAreEscaped) {
    struct S_CASE {
        std::string text;
        std::string file;   // as a file's text
        std::string drive;  // as a drive's text
    };
    const S_CASE cases[] = {
        {"HALVERN BD-RE 1.00", "HALVERN BD-RE 1.00", "HALVERN BD-RE 1.00"},
        {"a\x1b[31mred\x07\nx\ry\t", "a\\x1B[31mred\\x07\\x0Ax\\x0Dy\\x09",
         "a\\x1B[31mred\\x07\\x0Ax\\x0Dy\\x09"},
        {"del\x7f", "del\\x7F", "del\\x7F"},
        {std::string("nul\0end", 7), "nul\\x00end", "nul\\x00end"},
        {"raw \xff byte", "raw \\xFF byte", "raw \\xFF byte"},  // not UTF-8
        {"\xc2\x9b"
         "2J",
         "\\x9B2J", "\\x9B2J"},                      // C1 CSI
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\\xE9"},  // drive byte 0xE9
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", "\\u{65E5}\\u{672C}"},
        {"line\xe2\x80\xa8sep", "line\\u{2028}sep", "line\\u{2028}sep"},
        // Bidirectional overrides and isolates would reorder what the terminal shows.
        {"txt.\xe2\x80\xaegpj", "txt.\\u{202E}gpj", "txt.\\u{202E}gpj"},
        {"\xe2\x81\xa6"
         "a\xe2\x81\xa9\xe2\x80\x8f",
         "\\u{2066}a\\u{2069}\\u{200F}", "\\u{2066}a\\u{2069}\\u{200F}"},
        {"\xe2\x80\x8bzero width", "\xe2\x80\x8bzero width", "\\u{200B}zero width"},
        {"cut \xe6\x97", "cut \\xE6\\x97", "cut \\xE6\\x97"},  // truncated
        {"\xc0\xaf overlong", "\\xC0\\xAF overlong", "\\xC0\\xAF overlong"},
        {"C:\\path", "C:\\path", "C:\\path"},
    };
    for (const S_CASE& item : cases) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(EscapeUnprintable(item.text, ETextOrigin::File), item.file);
        EXPECT_EQ(EscapeUnprintable(item.text, ETextOrigin::Drive), item.drive);
    }
}

TEST(PrintableTextTest, EscapedTextHasOnlyPrintableAscii) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) {
        every.push_back(static_cast<char>(byte));
    }
    for (const ETextOrigin origin : {ETextOrigin::File, ETextOrigin::Drive}) {
        for (const char c : EscapeUnprintable(every, origin)) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
        }
    }
}

// The line and paragraph separators, and every form that is not UTF-8 though it looks like it
// (overlong forms, surrogates, values beyond Unicode), are escaped; the nearest text passes.
TEST(PrintableTextTest, SeparatorsAndOverlongFormsAreEscaped) {
    struct S_CASE {
        std::string text;
        std::string file;
    };
    const S_CASE cases[] = {
        {"\xe2\x80\xa8", "\\u{2028}"},
        {"\xe2\x80\xa9", "\\u{2029}"},
        {"\xe2\x80\xa7", "\xe2\x80\xa7"},  // U+2027, its neighbour, is text
        {"\xe2\x80\xaa", "\\u{202A}"},     // and the bidirectional controls after them
        {"\xe2\x80\xae", "\\u{202E}"},
        {"\xe2\x80\xaf", "\xe2\x80\xaf"},              // U+202F, the next one, is text
        {"\xc2\x9f", "\\x9F"},                         // the last C1 control
        {"\xc2\xa0", "\xc2\xa0"},                      // no-break space
        {"\xc1\xbf", "\\xC1\\xBF"},                    // overlong two-byte form
        {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},           // overlong '/'
        {"\xe0\x9f\xbf", "\\xE0\\x9F\\xBF"},           // the highest overlong three-byte form
        {"\xe0\xa0\x80", "\xe0\xa0\x80"},              // U+0800, the lowest real one
        {"\xf0\x80\x80\xaf", "\\xF0\\x80\\x80\\xAF"},  // overlong four-byte form
        {"\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF"},
        {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},  // U+10000
        {"\xed\x9f\xbf", "\xed\x9f\xbf"},          // U+D7FF
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},       // a surrogate
        {"\xed\xbf\xbf", "\\xED\\xBF\\xBF"},
        {"\xee\x80\x80", "\xee\x80\x80"},              // U+E000
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},      // U+10FFFF
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond Unicode
    };
    for (const S_CASE& item : cases) {
        SCOPED_TRACE(EscapeUnprintable(item.text, ETextOrigin::Drive));
        EXPECT_EQ(EscapeUnprintable(item.text, ETextOrigin::File), item.file);
        EXPECT_EQ(EscapeUnprintable("a" + item.text + "z", ETextOrigin::File),
                  "a" + item.file + "z");
    }
}

}  // namespace
