// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SaveFailureNotice.h"

#include "platform/locale/Locale.h"
#include "platform/ui/QtPrompt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <algorithm>

namespace app {

// Gathers save failures reported by the backend into one message. The listener only posts a queued
// call; ShowPending later takes the collected failures and shows this text. Equal lines are merged
// in order of first appearance, so two identical failures of one drive give one line.
std::string SaveFailureText(const std::vector<emu::S_SAVE_FAILURE>& failures, bool japanese) {
    std::vector<std::string> lines;
    for (const emu::S_SAVE_FAILURE& failure : failures) {
        std::string line = std::string(japanese ? "ドライブ " : "Drive ") + failure.letter + ": " +
                           failure.message;
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
            lines.push_back(std::move(line));
        }
    }
    std::string text = japanese ? "ドライブは保存した設定を保持できませんでした。"
                                : "The drive could not keep the saved setting.";
    for (const std::string& line : lines) {
        text += "\n\n" + line;
    }
    return text;
}

void ShowSaveFailureBox(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, ui::ApplicationTitle(), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Keeps Qt from reading markup into a system message or file name.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

CSaveFailureNotice::CSaveFailureNotice(emu::CEmulatorBackend& backend, ShowFunction show)
    : m_backend(backend), m_show(std::move(show)) {
    m_backend.SetSaveFailureListener([this] {
        // exchange returns the old value: of three failures in a row, the first posts and the
        // other two find true.
        if (!m_bPosted.exchange(true)) {
            QMetaObject::invokeMethod(
                this, [this] { ShowPending(); }, Qt::QueuedConnection);
        }
    });
}

CSaveFailureNotice::~CSaveFailureNotice() {
    // The listener captures this, so it must be removed before the object goes.
    m_backend.SetSaveFailureListener(nullptr);
}

void CSaveFailureNotice::ShowPending() {
    // Cleared before the failures are taken: one that arrives afterwards posts a new call instead
    // of waiting unseen.
    m_bPosted.store(false);
    const std::vector<emu::S_SAVE_FAILURE> failures = m_backend.TakeSaveFailures();
    if (!failures.empty()) {
        m_show(SaveFailureText(failures,
                               platform::CurrentUiLanguage() == platform::UiLanguage::Japanese));
    }
}

}  // namespace app
