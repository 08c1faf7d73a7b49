#include "app/HelpFile.h"

#include "platform/ui/ShellOpen.h"

#include <system_error>

#ifndef HALVERN_HELP_DIR
#define HALVERN_HELP_DIR "/usr/local/share/halvern-drive"
#endif

namespace app {

bool IsSafeHelpFileName(std::string_view name) {
    return ui::IsPlainFileName(name) && name.find("..") == std::string_view::npos &&
           name.front() != '-';
}

std::vector<std::filesystem::path> HelpSearchFolders() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    if (std::filesystem::path current = std::filesystem::current_path(error); !error) {
        folders.push_back(std::move(current));
    }
    if (const std::filesystem::path program =
            std::filesystem::read_symlink("/proc/self/exe", error);
        !error && program.has_parent_path()) {
        folders.push_back(program.parent_path());
    }
    folders.emplace_back(HALVERN_HELP_DIR);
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
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool OpenHelpFile(const std::string& name) {
    const std::optional<std::filesystem::path> file = FindHelpFile(name, HelpSearchFolders());
    if (!file) {
        return false;
    }
    return ui::ShellOpenFile(file->string());
}

}  // namespace app
