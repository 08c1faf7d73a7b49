// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Prompt.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>

namespace ui {

// Answers OK or Cancel questions without a message box, either from a queue of prepared answers or
// from a line typed at a terminal. The scripted prompt records each question before answering and
// falls back to a fixed answer when its queue is empty; the terminal prompt leaves the reading of
// the line to ParseTerminalAnswer.
PromptAnswer CScriptedPrompt::DoAskOkCancel(const S_PROMPT_QUESTION& question) {
    m_questions.push_back(question);
    if (m_answers.empty()) {
        return m_whenEmpty;
    }
    const PromptAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

PromptAnswer ParseTerminalAnswer(std::string_view line) {
    // The cast matters: passing a negative char to isspace or tolower is undefined.
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!line.empty() && isBlank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && isBlank(line.back())) {
        line.remove_suffix(1);
    }
    std::string word(line);
    std::ranges::transform(word, word.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    // Anything but these words, an empty line included, means Cancel; " Yes " is trimmed and
    // lowered to "yes" and gives Ok.
    return word == "y" || word == "yes" || word == "ok" ? PromptAnswer::Ok : PromptAnswer::Cancel;
}

PromptAnswer CTerminalPrompt::DoAskOkCancel(const S_PROMPT_QUESTION& question) {
    // Resource texts may carry blanks for the message box; the terminal line starts at the text.
    std::string_view text = question.text;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    m_output << text << " [y/N] " << std::flush;
    std::string line;
    // End of input counts as Cancel.
    if (!std::getline(m_input, line)) {
        m_output << '\n';
        return PromptAnswer::Cancel;
    }
    return ParseTerminalAnswer(line);
}

}  // namespace ui
