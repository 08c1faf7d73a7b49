// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/SetupDialog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "launcher/SetupLocale.h"
#include "launcher/SetupTexts.h"

// Shows a message or a Yes/No question on the desktop and reduces the outcome to a DesktopAnswer.
// AskOnDesktop tries a Qt module loaded into this process, then zenity, then kdialog, and goes on
// to the next only after Unavailable. For the two tools, one method builds the argument list and
// AskWithProgram runs it and reads the exit status as the answer. No state is kept between calls
// except the module, which stays loaded.
extern char** environ;

namespace launcher {

namespace {

// The kinds with two buttons; both argument lists add their Yes and No labels for these alone.
bool IsQuestion(DialogKind kind) {
    return kind == DialogKind::StopQuestion || kind == DialogKind::Question;
}

// Closes the spawn's file actions on every path out.
class CSpawnActions {
public:
    // Records whether init worked, because the destructor may destroy only actions that were
    // initialized.
    CSpawnActions() { m_bReady = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~CSpawnActions() {
        if (m_bReady) {
            posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    // A copy would destroy the same actions a second time.
    CSpawnActions(const CSpawnActions&) = delete;
    CSpawnActions& operator=(const CSpawnActions&) = delete;
    bool IsReady() const { return m_bReady; }
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_bReady = false;
};

}  // namespace

std::vector<std::string> ZenityArguments(const S_DIALOG_REQUEST& request) {
    std::vector<std::string> arguments;
    switch (request.kind) {
        case DialogKind::StopQuestion:
            // The warning keeps its own line breaks.
            arguments = {"--question", "--icon-name=dialog-error", "--no-wrap"};
            break;
        case DialogKind::Question:
            arguments = {"--question"};
            break;
        case DialogKind::Information:
            arguments = {"--info"};
            break;
        case DialogKind::Error:
            arguments = {"--error"};
            break;
    }
    // Title and text are joined to their options with "=", so a text that starts with "--" is not
    // taken for an option of its own.
    arguments.push_back("--title=" + std::string(request.title));
    arguments.push_back("--text=" + std::string(request.text));
    // Plain text: a path on the medium never turns into markup.
    arguments.emplace_back("--no-markup");
    if (IsQuestion(request.kind)) {
        // zenity calls its buttons OK and Cancel. They exit with 0 and 1, which AskWithProgram
        // reads as Yes and No, so the labels must go on in this order.
        arguments.push_back("--ok-label=" + std::string(request.bJapanese ? kJapaneseYesZenity
                                                                          : kEnglishYesZenity));
        arguments.push_back("--cancel-label=" +
                            std::string(request.bJapanese ? kJapaneseNoZenity : kEnglishNoZenity));
    }
    return arguments;
}

std::vector<std::string> KdialogArguments(const S_DIALOG_REQUEST& request) {
    std::vector<std::string> arguments = {"--title", std::string(request.title)};
    if (IsQuestion(request.kind)) {
        arguments.insert(arguments.end(),
                         {"--yes-label",
                          std::string(request.bJapanese ? kJapaneseYesKdialog : kEnglishYesKdialog),
                          "--no-label",
                          std::string(request.bJapanese ? kJapaneseNoKdialog : kEnglishNoKdialog)});
    }
    // kdialog has no Yes/No box with the stop icon; the warning's box is the nearest.
    switch (request.kind) {
        case DialogKind::StopQuestion:
            arguments.emplace_back("--warningyesno");
            break;
        case DialogKind::Question:
            arguments.emplace_back("--yesno");
            break;
        case DialogKind::Information:
            arguments.emplace_back("--msgbox");
            break;
        case DialogKind::Error:
            arguments.emplace_back("--error");
            break;
    }
    // Must directly follow the box option added above, which takes the text as its value.
    arguments.emplace_back(request.text);
    return arguments;
}

DesktopAnswer AskWithQtModule(const std::string& modulePath, const S_DIALOG_REQUEST& request) {
    // Never unloaded: Qt keeps threads and handlers that outlive the box.
    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the functions while loading, so a missing Qt library or function ends here
    // and not in the middle of the call.
    if (module == nullptr) {
        return DesktopAnswer::Unavailable;
    }
    // The compiler cannot check this cast: the module's function must have exactly the
    // QtDialogFunction signature.
    const auto function = reinterpret_cast<QtDialogFunction>(dlsym(module, kQtDialogSymbol));
    if (function == nullptr) {
        return DesktopAnswer::Unavailable;
    }
    // A string_view need not end in a null character; these copies supply it and live until the
    // call returns.
    const std::string title(request.title);
    const std::string text(request.text);
    const std::string localeName(GetUserLocaleName());
    // The kind crosses as a plain number, so the DialogKind values are part of the interface with
    // the module. The language goes as a locale name; bJapanese is not used here.
    switch (
        function(static_cast<int>(request.kind), title.c_str(), text.c_str(), localeName.c_str())) {
        case 1:
            return DesktopAnswer::Yes;
        case 0:
            return DesktopAnswer::No;
        // Any other result counts as a display failure, which keeps AskOnDesktop from trying the
        // tools.
        default:
            return DesktopAnswer::DisplayFailed;
    }
}

DesktopAnswer AskWithProgram(const char* program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    // argv points into the strings of words, so words must be complete by now: growing it later
    // could move them.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // posix_spawnp finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    CSpawnActions actions;
    // With /dev/null as its input, the tool cannot consume what is meant for the caller.
    if (!actions.IsReady() || posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO,
                                                               "/dev/null", O_RDONLY, 0) != 0) {
        return DesktopAnswer::Unavailable;
    }
    // Writes out buffered text first, so that it comes before anything the tool prints.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = 0;
    // posix_spawnp reports a program missing from PATH as its result.
    if (posix_spawnp(&pid, program, actions.Get(), nullptr, argv.data(), environ) != 0) {
        return DesktopAnswer::Unavailable;
    }
    int nStatus = 0;
    // A signal can interrupt the wait; without the retry the method would return while the box is
    // still open.
    while (waitpid(pid, &nStatus, 0) < 0) {
        if (errno != EINTR) {
            return DesktopAnswer::Unavailable;
        }
    }
    // A tool ended by a signal gave no answer, so it must not be read as No.
    if (!WIFEXITED(nStatus)) {
        return DesktopAnswer::Unavailable;
    }
    switch (WEXITSTATUS(nStatus)) {
        case 0:
            return DesktopAnswer::Yes;
        case 1:
            return DesktopAnswer::No;
        default:
            return DesktopAnswer::Unavailable;
    }
}

DesktopAnswer AskOnDesktop(const std::string& modulePath, const S_DIALOG_REQUEST& request) {
    // An empty path, as setup-dialog passes when its own folder is unknown, skips the module.
    if (!modulePath.empty()) {
        const DesktopAnswer answer = AskWithQtModule(modulePath, request);
        if (answer != DesktopAnswer::Unavailable) {
            return answer;
        }
    }
    const DesktopAnswer answer = AskWithProgram("zenity", ZenityArguments(request));
    if (answer != DesktopAnswer::Unavailable) {
        return answer;
    }
    // Nothing is left to try, so Unavailable from here is the final result.
    return AskWithProgram("kdialog", KdialogArguments(request));
}

}  // namespace launcher
