// SPDX-License-Identifier: GPL-3.0-or-later
// setup: warns that earlier drive utilities must be removed, then starts the installer of the
// user's language and waits for it. It links no Qt: the message box comes from a module loaded
// at run time, or from the desktop's dialog program, or the question is asked on the terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "launcher/SetupDialog.h"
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

void WriteError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

int main() {
    const bool bHasStandardInput = IsDescriptorOpen(STDIN_FILENO);
    FillClosedStandardDescriptors();

    const bool bJapanese = launcher::GetUserDefaultLCID() == launcher::kLocaleJapanese;
    const std::string warning = launcher::ToUnixLineEnds(bJapanese ? launcher::kJapaneseWarning
                                                                   : launcher::kEnglishWarning);
    const std::optional<std::string> programFolder = launcher::GetProgramFolder();

    int nExitCode = 0;
    std::optional<launcher::Answer> answer;
    if (launcher::IsDisplayRequested()) {
        const std::string modulePath =
            programFolder ? *programFolder + "/" + std::string(launcher::kQtModuleFromSetup) : "";
        const launcher::S_DIALOG_REQUEST request = {launcher::DialogKind::StopQuestion,
                                                    launcher::kMessageCaption, warning, bJapanese};
        switch (launcher::AskOnDesktop(modulePath, request)) {
            case launcher::DesktopAnswer::Yes:
                answer = launcher::Answer::Yes;
                break;
            case launcher::DesktopAnswer::No:
                answer = launcher::Answer::No;
                break;
            case launcher::DesktopAnswer::DisplayFailed:
                launcher::WriteConsole(launcher::kClassLibraryFailure);
                nExitCode = 1;
                break;
            case launcher::DesktopAnswer::Unavailable:
                break;
        }
    }

    if (!answer) {
        // Without a box on the desktop the question needs standard input.
        if (!bHasStandardInput) {
            launcher::WriteConsole(launcher::kNoOwnerWindow);
            launcher::WaitForOneCharacter();
            return kExitNoOwnerWindow;
        }
        answer = launcher::AskOnTerminal(warning);
    }
    if (*answer == launcher::Answer::No) {
        return 1;
    }

    // The installer path is relative to the working directory; only the medium's own folder
    // holds the installers this launcher belongs to.
    if (!programFolder || !launcher::IsWorkingDirectory(*programFolder)) {
        WriteError(bJapanese ? launcher::kJapaneseWrongFolder : launcher::kEnglishWrongFolder);
        return 1;
    }
    if (!launcher::RunInstallerAndWait(bJapanese ? launcher::kJapaneseInstaller
                                                 : launcher::kEnglishInstaller)) {
        return 1;
    }
    return nExitCode;
}
