#include "platform/ui/ShellOpen.h"

#include "platform/ui/QtText.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace ui {

namespace {

std::function<bool(const std::string&)>& ShellOpenHandler() {
    static std::function<bool(const std::string&)> handler;
    return handler;
}

}  // namespace

bool ShellOpenFile(std::string_view path) {
    if (const auto& handler = ShellOpenHandler()) {
        return handler(std::string(path));
    }
    if (path.empty()) {
        return false;
    }
    const QFileInfo file(ToQString(path));
    if (!file.exists() || !file.isFile()) {
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::ranges::none_of(name, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

void SetShellOpenHandler(std::function<bool(const std::string& path)> handler) {
    ShellOpenHandler() = std::move(handler);
}

}  // namespace ui
