// SPDX-License-Identifier: GPL-3.0-or-later
// setup-qt.so: the Qt message box of the launcher and of the medium's setup-dialog. Loaded at
// run time; where Qt is not installed, loading fails and the callers ask another way.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QString>
#include <QTranslator>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <type_traits>

#include "launcher/SetupQtModule.h"

namespace {

// Qt passes fatal messages here before it aborts; the probe child leaves quietly instead.
void ProbeMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        _exit(1);
    }
}

// Starts a QApplication in a forked child and reports whether it came up. Qt ends the process
// when its platform cannot start, so that is tried where a failure costs nothing.
bool CanStartApplication() {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        qInstallMessageHandler(ProbeMessageHandler);
        static char programName[] = "setup";
        static std::array<char*, 2> arguments = {programName, nullptr};
        int nArguments = 1;
        QApplication application(nArguments, arguments.data());
        _exit(0);
    }
    int nStatus = 0;
    while (waitpid(pid, &nStatus, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

// Loads Qt's own texts (the buttons) for the locale from Qt's translations folder.
void LoadQtTranslations(std::string_view localeName) {
    const QLocale locale(
        QString::fromLocal8Bit(localeName.data(), static_cast<qsizetype>(localeName.size())));
    if (localeName.empty() || locale.language() == QLocale::C ||
        locale.language() == QLocale::English) {
        return;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

int ShowBox(launcher::DialogKind kind, const char* title, const char* text) {
    using launcher::DialogKind;
    const bool bQuestion = kind == DialogKind::StopQuestion || kind == DialogKind::Question;
    QMessageBox::Icon icon = QMessageBox::Critical;
    if (kind == DialogKind::Question) {
        icon = QMessageBox::Question;
    } else if (kind == DialogKind::Information) {
        icon = QMessageBox::Information;
    }
    QMessageBox box(icon, QString::fromUtf8(title), QString::fromUtf8(text),
                    bQuestion ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    // The texts are plain: a drive or a path never turns into markup.
    box.setTextFormat(Qt::PlainText);
    if (bQuestion) {
        box.setDefaultButton(QMessageBox::Yes);
        // Closing the box counts as No.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? 1 : 0;
    }
    box.exec();
    return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int halvern_setup_qt_dialog_v1(
    int kind, const char* title, const char* text, const char* localeName) {
    if (!CanStartApplication()) {
        return -1;
    }
    // The launcher takes no arguments, so Qt sees none either.
    static char programName[] = "setup";
    std::array<char*, 2> arguments = {programName, nullptr};
    int nArguments = 1;
    QApplication application(nArguments, arguments.data());
    LoadQtTranslations(localeName != nullptr ? localeName : "");
    return ShowBox(static_cast<launcher::DialogKind>(kind), title, text);
}

// The signature the callers expect, checked where the module is built.
static_assert(std::is_same_v<decltype(&halvern_setup_qt_dialog_v1), launcher::QtDialogFunction>);
