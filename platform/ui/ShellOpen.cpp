// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ShellOpen.h"

#include "platform/ui/QtText.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

extern char** environ;

namespace ui {

namespace {

std::function<bool(const std::string&)>& ShellOpenHandler() {
    static std::function<bool(const std::string&)> handler;
    return handler;
}

// How long xdg-open may take to report that no program opens the file. A desktop's opener
// returns at once; the generic one runs the viewer in the foreground, which means it opened.
constexpr std::chrono::seconds kOpenerPatience{3};

// Runs the desktop's opener on url. False when it cannot be started or ends with a failure
// (xdg-open: 3 no program for the file, 4 the program failed); true when it succeeds or is
// still running after kOpenerPatience (it is reaped in the background then).
bool RunDesktopOpener(const std::string& opener, const std::string& url) {
    std::string program = opener;
    std::string argument = url;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        return false;
    }
    auto finished = std::make_shared<std::promise<int>>();
    std::future<int> status = finished->get_future();
    std::thread([pid, finished] {
        int waitStatus = 0;
        while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        finished->set_value(waitStatus);
    }).detach();
    if (status.wait_for(kOpenerPatience) == std::future_status::timeout) {
        return true;
    }
    const int waitStatus = status.get();
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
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
    const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    // xdg-open says when nothing can open the file; Qt's own opener starts it and forgets it.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        return RunDesktopOpener(opener.toStdString(),
                                url.toString(QUrl::FullyEncoded).toStdString());
    }
    return QDesktopServices::openUrl(url);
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
