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

// Runs the desktop's opener on url and hands done its answer from a thread of its own: false
// when it ends with a failure (xdg-open: 3 no program for the file, 4 the program failed), true
// when it succeeds or is still running after kOpenerPatience (it is reaped in the background
// then). False at once when it cannot be started.
void RunDesktopOpener(const std::string& opener, const std::string& url,
                      std::function<void(bool opened)> done) {
    std::string program = opener;
    std::string argument = url;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        done(false);
        return;
    }
    auto finished = std::make_shared<std::promise<int>>();
    std::thread([pid, finished] {
        int waitStatus = 0;
        while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        finished->set_value(waitStatus);
    }).detach();
    std::thread([status = finished->get_future(), done = std::move(done)]() mutable {
        if (status.wait_for(kOpenerPatience) == std::future_status::timeout) {
            done(true);
            return;
        }
        const int waitStatus = status.get();
        done(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0);
    }).detach();
}

}  // namespace

bool ShellOpenFile(std::string_view path) {
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> opened = answer->get_future();
    StartShellOpenFile(path, [answer](bool result) { answer->set_value(result); });
    return opened.get();
}

void StartShellOpenFile(std::string_view path, std::function<void(bool opened)> done) {
    if (const auto& handler = ShellOpenHandler()) {
        done(handler(std::string(path)));
        return;
    }
    const QFileInfo file(ToQString(path));
    if (path.empty() || !file.exists() || !file.isFile()) {
        done(false);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    // xdg-open says when nothing can open the file; Qt's own opener starts it and forgets it.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        RunDesktopOpener(opener.toStdString(), url.toString(QUrl::FullyEncoded).toStdString(),
                         std::move(done));
        return;
    }
    done(QDesktopServices::openUrl(url));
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
