// SPDX-License-Identifier: GPL-3.0-or-later
// setup-dialog: the medium's installers ask and tell through it when they have no terminal.
//   setup-dialog question|info|error TITLE TEXT
// Exit status: 0 Yes (or the message was shown), 1 No (or the box was closed), 2 no box could
// be shown (no desktop program, or the display is not usable), 3 usage.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/SetupDialog.h"
#include "launcher/SetupInstaller.h"
#include "launcher/SetupLocale.h"
#include "launcher/SetupTexts.h"

namespace {

constexpr int kExitYes = 0;
constexpr int kExitNo = 1;
constexpr int kExitNoDialog = 2;
constexpr int kExitUsage = 3;

std::optional<launcher::DialogKind> ParseKind(std::string_view word) {
    if (word == "question") {
        return launcher::DialogKind::Question;
    }
    if (word == "info") {
        return launcher::DialogKind::Information;
    }
    if (word == "error") {
        return launcher::DialogKind::Error;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<launcher::DialogKind> kind = argc == 4 ? ParseKind(argv[1]) : std::nullopt;
    if (!kind) {
        std::fputs("usage: setup-dialog question|info|error TITLE TEXT\n", stderr);
        return kExitUsage;
    }
    const std::optional<std::string> folder = launcher::GetProgramFolder();
    const std::string modulePath =
        folder ? *folder + "/" + std::string(launcher::kQtModuleFromDialog) : "";
    const launcher::S_DIALOG_REQUEST request = {
        *kind, argv[2], argv[3], launcher::GetUserDefaultLCID() == launcher::kLocaleJapanese};
    switch (launcher::AskOnDesktop(modulePath, request)) {
        case launcher::DesktopAnswer::Yes:
            return kExitYes;
        case launcher::DesktopAnswer::No:
            return kExitNo;
        case launcher::DesktopAnswer::DisplayFailed:
        case launcher::DesktopAnswer::Unavailable:
            break;
    }
    return kExitNoDialog;
}
