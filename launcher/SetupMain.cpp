// SPDX-License-Identifier: GPL-3.0-or-later
// setup: warns that earlier drive utilities must be removed, then starts the installer of the
// user's language and waits for it.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <array>
#include <optional>

#include "launcher/SetupInstaller.h"
#include "launcher/SetupLocale.h"
#include "launcher/SetupPrompt.h"
#include "launcher/SetupTexts.h"

namespace {

constexpr int kExitNoOwnerWindow = 255;

bool IsDescriptorOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// Puts /dev/null on closed standard descriptors, so that no file opened later (the display
// connection, for one) takes their number and receives console output.
void FillClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (!IsDescriptorOpen(fd)) {
            const int nullFd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (nullFd >= 0 && nullFd != fd) {
                dup2(nullFd, fd);
                close(nullFd);
            }
        }
    }
}

}  // namespace

int main(int, char** argv) {
    const bool bHasStandardInput = IsDescriptorOpen(STDIN_FILENO);
    FillClosedStandardDescriptors();

    int nExitCode = 0;
    // The launcher takes no arguments, so Qt sees none either.
    std::array<char*, 2> qtArguments = {argv[0], nullptr};
    int nQtArguments = 1;
    std::optional<QApplication> application;
    if (launcher::IsDisplayRequested()) {
        if (launcher::CanStartApplication()) {
            application.emplace(nQtArguments, qtArguments.data());
            launcher::LoadQtTranslations();
        } else {
            launcher::WriteConsole(launcher::kClassLibraryFailure);
            nExitCode = 1;
        }
    }

    // Without a display the question needs standard input.
    if (!application && !bHasStandardInput) {
        launcher::WriteConsole(launcher::kNoOwnerWindow);
        launcher::WaitForOneCharacter();
        return kExitNoOwnerWindow;
    }

    const bool bJapanese = launcher::GetUserDefaultLCID() == launcher::kLocaleJapanese;
    const std::string_view warning =
        bJapanese ? launcher::kJapaneseWarning : launcher::kEnglishWarning;
    const launcher::Answer answer =
        application ? launcher::AskInMessageBox(warning) : launcher::AskOnTerminal(warning);
    application.reset();
    if (answer == launcher::Answer::No) {
        return 1;
    }

    if (!launcher::RunInstallerAndWait(bJapanese ? launcher::kJapaneseInstaller
                                                 : launcher::kEnglishInstaller)) {
        return 1;
    }
    return nExitCode;
}
