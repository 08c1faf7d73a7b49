// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>

namespace platform {
namespace {

// Decides how text is coloured and measured on a terminal. The style comes from the descriptor and
// the environment, and its colour depth is what ColourStart turns into an escape sequence.
// TextColumns and FitColumns walk UTF-8 text through the same decoder and width table, so their
// counts agree. CTerminalWidth installs a SIGWINCH handler that only sets a shared flag; the next
// call of Columns clears the flag and reads the size again.
struct S_BASIC_COLOUR {
    int code;  // SGR foreground code
    int red, green, blue;
};

// The 16 standard colours as xterm shows them.
constexpr std::array<S_BASIC_COLOUR, 16> kBasicColours = {{
    {30, 0, 0, 0},
    {31, 205, 0, 0},
    {32, 0, 205, 0},
    {33, 205, 205, 0},
    {34, 0, 0, 238},
    {35, 205, 0, 205},
    {36, 0, 205, 205},
    {37, 229, 229, 229},
    {90, 127, 127, 127},
    {91, 255, 0, 0},
    {92, 0, 255, 0},
    {93, 255, 255, 0},
    {94, 92, 92, 255},
    {95, 255, 0, 255},
    {96, 0, 255, 255},
    {97, 255, 255, 255},
}};

// Atomic because the signal handler writes it while ordinary code reads and clears it.
std::atomic<bool> g_bResized{false};
// The one slot for the handler found at installation; a second live instance would overwrite it.
struct sigaction g_previousWinch {};

// Does no more than set the flag, as little else is allowed in a signal handler; Columns does the
// reading.
void OnResize(int) {
    g_bResized.store(true);
}

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// The code point starting at text[i] and its length in bytes; malformed bytes count as one
// character of their own.
char32_t DecodeUtf8(std::string_view text, std::size_t i, std::size_t& length) {
    const auto byte = static_cast<unsigned char>(text[i]);
    int count = byte < 0x80           ? 1
                : (byte >> 5) == 0x6  ? 2
                : (byte >> 4) == 0xE  ? 3
                : (byte >> 3) == 0x1E ? 4
                                      : 0;
    // A stray continuation byte or a sequence cut off by the end of the text moves on by one byte,
    // so decoding picks up again at the next.
    if (count == 0 || i + static_cast<std::size_t>(count) > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    // The mask strips the length bits of the first byte. For C3 A9 it is 0x1F and leaves 3; the
    // loop then makes (3 << 6) | 0x29 = 0xE9.
    char32_t code = count == 1 ? byte : byte & (0x7F >> count);
    for (int k = 1; k < count; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    length = static_cast<std::size_t>(count);
    return code;
}

// The replacement character 0xFFFD falls in none of the ranges, so each malformed byte takes one
// column.
int CodePointColumns(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        return 0;
    }
    if ((c >= 0x300 && c <= 0x36F) || c == 0x200B || (c >= 0xFE00 && c <= 0xFE0F)) {
        return 0;  // combining marks, zero width space, variation selectors
    }
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

}  // namespace

S_TERMINAL_STYLE TerminalStyleFor(bool isTerminal, const char* term, const char* colorTerm,
                                  const char* noColor) {
    S_TERMINAL_STYLE style;
    style.isTerminal = isTerminal;
    // IsSet(term) comes before the comparison, which must not see a null pointer.
    if (!isTerminal || IsSet(noColor) || !IsSet(term) || std::string_view(term) == "dumb") {
        return style;
    }
    const std::string_view depth = colorTerm != nullptr ? colorTerm : "";
    style.colour =
        depth == "truecolor" || depth == "24bit" ? ColourDepth::TrueColour : ColourDepth::Basic;
    return style;
}

S_TERMINAL_STYLE DetectTerminalStyle(int fd) {
    return TerminalStyleFor(::isatty(fd) == 1, std::getenv("TERM"), std::getenv("COLORTERM"),
                            std::getenv("NO_COLOR"));
}

std::string ColourStart(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                        ColourDepth depth) {
    switch (depth) {
        case ColourDepth::None:
            return {};
        case ColourDepth::TrueColour:
            return "\x1b[1;38;2;" + std::to_string(red) + ";" + std::to_string(green) + ";" +
                   std::to_string(blue) + "m";
        case ColourDepth::Basic:
            break;
    }
    const S_BASIC_COLOUR* nearest = &kBasicColours[0];
    // -1 means nothing measured yet. For 200, 10, 10 code 31 scores 25 + 100 + 100 = 225 and wins;
    // on a tie the earlier entry stays.
    long best = -1;
    for (const S_BASIC_COLOUR& colour : kBasicColours) {
        const long dr = colour.red - red;
        const long dg = colour.green - green;
        const long db = colour.blue - blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = &colour;
        }
    }
    return "\x1b[1;" + std::to_string(nearest->code) + "m";
}

// An escape sequence is not recognised as a whole: in "\x1b[0m" the ESC takes no column but "[0m"
// counts as three. Measure text before colour is added.
int TextColumns(std::string_view text) {
    int columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        columns += CodePointColumns(DecodeUtf8(text, i, length));
        i += length;
    }
    return columns;
}

std::string_view FitColumns(std::string_view text, int columns) {
    int used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        const int width = CodePointColumns(DecodeUtf8(text, i, length));
        // A wide character is never split: with 3 columns, two wide ones give only the first.
        // Marks of no width still follow a character that fills the last column.
        if (used + width > columns) {
            break;
        }
        used += width;
        i += length;
    }
    return text.substr(0, i);
}

CTerminalWidth::CTerminalWidth(int fd) : m_nFd(fd) {
    if (::isatty(fd) != 1) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    // Lets system calls that can be restarted go on after a resize instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    m_bInstalled = sigaction(SIGWINCH, &action, &g_previousWinch) == 0;
    // Makes the first call of Columns read the size without waiting for a signal.
    g_bResized.store(true);
}

CTerminalWidth::~CTerminalWidth() {
    if (m_bInstalled) {
        sigaction(SIGWINCH, &g_previousWinch, nullptr);
    }
}

int CTerminalWidth::Columns() {
    // The flag is cleared before the size is read, so a resize during the read sets it again and
    // is seen next time. Without a handler, the read is repeated until it gives a width.
    if (g_bResized.exchange(false) || (!m_bInstalled && m_nColumns == 0)) {
        winsize size{};
        m_nColumns = ::ioctl(m_nFd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    }
    return m_nColumns;
}

}  // namespace platform
