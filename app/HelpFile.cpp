// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HelpFile.h"

#include "platform/ui/ShellOpen.h"

#include <system_error>

#ifndef HALVERN_DATA_FROM_PROGRAM
// Finds the help file for a given name and has the system open it. OpenHelpFile() starts the
// search through LocateHelpFile(), which looks for the file itself in the search folders and then
// for an HTML manual in the data folder. Both lookups apply the same name check first and return
// an empty optional when they find nothing.
#define HALVERN_DATA_FROM_PROGRAM "../share/halvern-drive"
#endif

namespace app {

namespace {

constexpr std::string_view kHelpFileExtension = ".chm";

std::optional<std::filesystem::path> ProgramFolder() {
    std::error_code error;
    // This link names the running executable, so the result does not depend on the current
    // directory or on how the program was started.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path()) {
        return std::nullopt;
    }
    return program.parent_path();
}

}  // namespace

bool IsSafeHelpFileName(std::string_view name) {
    // front() needs a non-empty name, so the plain-name test has to stay ahead of it.
    return ui::IsPlainFileName(name) && name.find("..") == std::string_view::npos &&
           name.front() != '-';
}

std::filesystem::path DataFolderOf(const std::filesystem::path& programFolder) {
    // With the default macro, /usr/bin becomes /usr/share/halvern-drive. The ".." is removed from
    // the text alone, without looking at the disk or following links.
    return (programFolder / HALVERN_DATA_FROM_PROGRAM).lexically_normal();
}

// The order is the priority: current folder, program folder, data folder. A folder that cannot be
// determined is left out, so the list can be empty.
std::vector<std::filesystem::path> HelpSearchFolders() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    if (std::filesystem::path current = std::filesystem::current_path(error); !error) {
        folders.push_back(std::move(current));
    }
    if (const std::optional<std::filesystem::path> program = ProgramFolder()) {
        folders.push_back(*program);
        folders.push_back(DataFolderOf(*program));
    }
    return folders;
}

std::optional<std::filesystem::path> FindHelpFile(
    std::string_view name, const std::vector<std::filesystem::path>& folders) {
    if (!IsSafeHelpFileName(name)) {
        return std::nullopt;
    }
    for (const std::filesystem::path& folder : folders) {
        std::filesystem::path candidate = folder / std::filesystem::path(name);
        std::error_code error;
        // With an error code the test returns false instead of throwing, so an unreadable folder
        // just passes the search on to the next.
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> FindHelpManual(std::string_view name,
                                                    const std::filesystem::path& dataFolder) {
    // "Model_English.chm" leads to help/Model_English/index.html. A bare ".chm" is refused because
    // its empty stem would lead to help/index.html.
    if (!IsSafeHelpFileName(name) || !name.ends_with(kHelpFileExtension) ||
        name.size() == kHelpFileExtension.size()) {
        return std::nullopt;
    }
    const std::string_view stem = name.substr(0, name.size() - kHelpFileExtension.size());
    std::filesystem::path page = dataFolder / "help" / std::filesystem::path(stem) / "index.html";
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) {
        return std::nullopt;
    }
    return page;
}

std::optional<std::filesystem::path> LocateHelpFile(const std::string& name) {
    std::optional<std::filesystem::path> file = FindHelpFile(name, HelpSearchFolders());
    // The manual is tried only when no folder had the file and the program's folder is known.
    if (const std::optional<std::filesystem::path> program = ProgramFolder(); !file && program) {
        file = FindHelpManual(name, DataFolderOf(*program));
    }
    return file;
}

S_HELP_OPEN OpenHelpFile(const std::string& name) {
    const std::optional<std::filesystem::path> file = LocateHelpFile(name);
    if (!file) {
        return {};
    }
    const HelpOpenResult result =
        ui::ShellOpenFile(file->string()) ? HelpOpenResult::Opened : HelpOpenResult::NoViewer;
    // The path is returned even when no viewer took it, so the caller can name the file in a
    // message.
    return {result, *file};
}

std::string HelpViewerMissingText(const std::filesystem::path& file, bool japanese) {
    if (japanese) {
        return "ヘルプファイルを開くプログラムが見つかりません。\n" + file.string() +
               "\nxdg-utils と Web ブラウザーをインストールしてください。";
    }
    return "No program was found to open the help file\n" + file.string() +
           "\nInstall xdg-utils and a web browser.";
}

}  // namespace app
