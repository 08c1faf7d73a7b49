// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// OK/Cancel confirmations. Pages ask through IPrompt; the window shows a message box, tests
// script the answers and the command line asks on the terminal.
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class PromptIcon { Warning, Question, Information, Error };
enum class PromptAnswer { Ok, Cancel };

struct S_PROMPT_QUESTION {
    std::string text;
    std::string title;  // empty: the application's title
    PromptIcon icon = PromptIcon::Warning;
    friend bool operator==(const S_PROMPT_QUESTION&, const S_PROMPT_QUESTION&) = default;
};

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // Asks text with OK and Cancel; an empty title means the application's title.
    PromptAnswer AskOkCancel(std::string_view text, std::string_view title = {},
                             PromptIcon icon = PromptIcon::Warning) {
        return DoAskOkCancel({std::string(text), std::string(title), icon});
    }

private:
    virtual PromptAnswer DoAskOkCancel(const S_PROMPT_QUESTION& question) = 0;
};

// Answers from a queue and records every question; an empty queue gives the default answer.
class CScriptedPrompt final : public IPrompt {
public:
    explicit CScriptedPrompt(PromptAnswer whenEmpty = PromptAnswer::Cancel)
        : m_whenEmpty(whenEmpty) {}
    void QueueAnswer(PromptAnswer answer) { m_answers.push_back(answer); }
    void QueueAnswers(std::initializer_list<PromptAnswer> answers) {
        m_answers.insert(m_answers.end(), answers);
    }
    std::size_t RemainingAnswers() const { return m_answers.size(); }
    const std::vector<S_PROMPT_QUESTION>& Questions() const { return m_questions; }

private:
    PromptAnswer DoAskOkCancel(const S_PROMPT_QUESTION& question) override;

    PromptAnswer m_whenEmpty;
    std::deque<PromptAnswer> m_answers;
    std::vector<S_PROMPT_QUESTION> m_questions;
};

// Always OK without asking (the command line's --yes).
class CAlwaysOkPrompt final : public IPrompt {
private:
    PromptAnswer DoAskOkCancel(const S_PROMPT_QUESTION&) override { return PromptAnswer::Ok; }
};

// Prints the text with " [y/N] " and reads one line: "y", "yes" or "ok" in any case (blanks
// around it ignored) is OK; anything else, or the end of input, is Cancel.
class CTerminalPrompt final : public IPrompt {
public:
    CTerminalPrompt(std::istream& input, std::ostream& output) : m_input(input), m_output(output) {}

private:
    PromptAnswer DoAskOkCancel(const S_PROMPT_QUESTION& question) override;

    std::istream& m_input;
    std::ostream& m_output;
};

// Passes every question on to another prompt and remembers whether any was cancelled.
class CWatchingPrompt final : public IPrompt {
public:
    explicit CWatchingPrompt(IPrompt& inner) : m_inner(inner) {}
    bool Cancelled() const { return m_bCancelled; }

private:
    PromptAnswer DoAskOkCancel(const S_PROMPT_QUESTION& question) override {
        const PromptAnswer answer =
            m_inner.AskOkCancel(question.text, question.title, question.icon);
        m_bCancelled = m_bCancelled || answer == PromptAnswer::Cancel;
        return answer;
    }

    IPrompt& m_inner;
    bool m_bCancelled = false;
};

// The answer CTerminalPrompt gives for one typed line.
PromptAnswer ParseTerminalAnswer(std::string_view line);

}  // namespace ui
