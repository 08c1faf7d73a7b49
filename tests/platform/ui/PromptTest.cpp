// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Prompt.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using ui::PromptAnswer;
using ui::PromptIcon;

// Tests the ways of asking the user to agree: a scripted prompt that answers from a queue and
// records its questions, one that agrees to everything, and one that reads lines from a stream.
// Their common rule is that doubt means Cancel, so a used-up queue, an unclear line and the end of
// input all refuse.
TEST(ScriptedPrompt, AnswersFromItsQueueAndRecordsEveryQuestion) {
    ui::CScriptedPrompt prompt;
    prompt.QueueAnswers({PromptAnswer::Ok, PromptAnswer::Cancel});
    // Asking through the interface also checks its default arguments, an empty title and the
    // warning icon, which show up in the record.
    ui::IPrompt& asked = prompt;
    EXPECT_EQ(asked.AskOkCancel("Disable the Real Time Ambrisa. OK?"), PromptAnswer::Ok);
    EXPECT_EQ(asked.AskOkCancel("second", "Title", PromptIcon::Question), PromptAnswer::Cancel);
    EXPECT_EQ(asked.AskOkCancel("third"), PromptAnswer::Cancel);  // queue empty
    EXPECT_EQ(prompt.RemainingAnswers(), 0u);
    ASSERT_EQ(prompt.Questions().size(), 3u);
    EXPECT_EQ(prompt.Questions()[0], (ui::S_PROMPT_QUESTION{"Disable the Real Time Ambrisa. OK?",
                                                            "", PromptIcon::Warning}));
    EXPECT_EQ(prompt.Questions()[1],
              (ui::S_PROMPT_QUESTION{"second", "Title", PromptIcon::Question}));

    // The constructor's argument is the answer given when nothing is queued, replacing Cancel.
    ui::CScriptedPrompt agreeing(PromptAnswer::Ok);
    EXPECT_EQ(agreeing.AskOkCancel("x"), PromptAnswer::Ok);
    EXPECT_EQ(ui::CAlwaysOkPrompt().AskOkCancel("x"), PromptAnswer::Ok);
}

TEST(TerminalPrompt, OnlyYesOrOkLinesAgree) {
    struct S_CASE {
        const char* input;
        PromptAnswer answer;
    };
    // Case, surrounding blanks and a trailing '\r' don't matter, but the whole line must match:
    // "yes please" and "okay" only begin like an agreement.
    const S_CASE cases[] = {
        {"y\n", PromptAnswer::Ok},        {"YES\n", PromptAnswer::Ok},
        {"  Ok \r\n", PromptAnswer::Ok},  {"yes", PromptAnswer::Ok},  // last line without '\n'
        {"n\n", PromptAnswer::Cancel},    {"\n", PromptAnswer::Cancel},
        {"", PromptAnswer::Cancel},       {"yes please\n", PromptAnswer::Cancel},
        {"okay\n", PromptAnswer::Cancel},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream input(c.input);
        std::ostringstream output;
        ui::CTerminalPrompt prompt(input, output);
        EXPECT_EQ(prompt.AskOkCancel(" Reset all of the settings to the factory default. OK?"),
                  c.answer);
        // The resource's leading blank belongs to the message box, not to the terminal line.
        EXPECT_EQ(
            output.str().rfind("Reset all of the settings to the factory default. OK? [y/N] ", 0),
            0u);
    }
}

TEST(TerminalPrompt, ReadsOneLinePerQuestion) {
    std::istringstream input("n\nyes\n");
    std::ostringstream output;
    ui::CTerminalPrompt prompt(input, output);
    EXPECT_EQ(prompt.AskOkCancel("first"), PromptAnswer::Cancel);
    EXPECT_EQ(prompt.AskOkCancel("second"), PromptAnswer::Ok);
    EXPECT_EQ(prompt.AskOkCancel("third"), PromptAnswer::Cancel);  // end of input
    // Only the question that met the end of input is followed by a line break, as no Enter key
    // ended that line.
    EXPECT_EQ(output.str(), "first [y/N] second [y/N] third [y/N] \n");
}

}  // namespace
