// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// IPrompt as a Qt message box with OK and Cancel (OK is the default button).
#include "platform/ui/Prompt.h"

#include <QString>

class QWidget;

namespace ui {

// The title of prompts that give none: the application's title, set once at start-up.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

class CQtPrompt final : public IPrompt {
public:
    // parent: the window the box is modal to; nullptr for the active window.
    explicit CQtPrompt(QWidget* parent = nullptr) : m_pParent(parent) {}

private:
    PromptAnswer DoAskOkCancel(const S_PROMPT_QUESTION& question) override;

    QWidget* m_pParent;
};

// A message box with only OK, modal to parent (nullptr: the active window).
void ShowQtMessage(QWidget* parent, const S_PROMPT_QUESTION& message);

}  // namespace ui
