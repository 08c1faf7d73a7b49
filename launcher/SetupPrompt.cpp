// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/SetupPrompt.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "launcher/SetupTexts.h"

namespace launcher {

namespace {

bool IsVariableSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Platforms that draw nowhere: a message box there could never be answered.
bool IsHeadlessPlatform(std::string_view platforms) {
    // Qt tries the entries of "a;b" in order; "name:options" carries plugin options.
    const std::string_view first = platforms.substr(0, platforms.find(';'));
    const std::string_view name = first.substr(0, first.find(':'));
    return name == "offscreen" || name == "minimal" || name == "minimalegl";
}

// Reads one byte of standard input, retrying after signals; false at the end or on error.
bool ReadStandardInputByte(char& byte) {
    for (;;) {
        const ssize_t nRead = read(STDIN_FILENO, &byte, 1);
        if (nRead == 1) {
            return true;
        }
        if (nRead < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

}  // namespace

void WriteConsole(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string ToUnixLineEnds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        result += text[i];
    }
    return result;
}

bool IsDisplayRequested() {
    // HALVERN_SETUP_NO_GUI=1 forces the terminal form (tests, or a session whose display
    // cannot be trusted). It is the launcher's only environment switch.
    const char* noGui = std::getenv("HALVERN_SETUP_NO_GUI");
    if (noGui != nullptr && *noGui != '\0' && std::string_view(noGui) != "0") {
        return false;
    }
    if (const char* platform = std::getenv("QT_QPA_PLATFORM");
        platform != nullptr && *platform != '\0') {
        return !IsHeadlessPlatform(platform);
    }
    return IsVariableSet("DISPLAY") || IsVariableSet("WAYLAND_DISPLAY");
}

Answer AskOnTerminal(std::string_view text) {
    WriteConsole(ToUnixLineEnds(text));
    WriteConsole(kTerminalPrompt);
    // Byte by byte up to the line end, so nothing after the answer is taken from the
    // installer, which inherits standard input.
    char first = '\0';
    if (!ReadStandardInputByte(first)) {
        return Answer::No;
    }
    for (char byte = first; byte != '\n';) {
        if (!ReadStandardInputByte(byte)) {
            break;
        }
    }
    return first == 'y' || first == 'Y' ? Answer::Yes : Answer::No;
}

void WaitForOneCharacter() {
    char byte = '\0';
    ReadStandardInputByte(byte);
}

}  // namespace launcher
