/*
 * Fills one program line by asking for its values in the prompt box. runCommandEntry repeats
 * askValues until the answers are accepted or cancelled, and commentStep then finishes the line.
 * Each accepted value is written at once to the store at CurrentLine, so the line grows in stages,
 * and CurrentLine must be a slot of the store before an entry starts.
 */
#include "program/command_entry.h"

#include <optional>
#include <string>

#include "console/colours.h"
#include "console/line_input.h"
#include "console/screens.h"
#include "program/editor.h"

namespace program {

namespace {

using console::Check;
using console::CommandFacts;
using console::FieldFault;
using console::Question;
using console::SecondValue;

void printTexts(console::Console& c, const std::array<const char*, 3>& texts) {
    for (int i = 0; i < 3; ++i) {
        // A null text leaves its row alone; the others keep their own rows, 20 to 22.
        if (texts[static_cast<std::size_t>(i)] != nullptr) {
            platform::printAt(c.screen, 20 + i, 3, texts[static_cast<std::size_t>(i)]);
        }
    }
}

std::string ask(console::Console& c, const Question& question) {
    console::setColours(c.screen, console::colour::Prompt);
    c.screen.locate(question.row, question.col);
    return console::inputText(c, question.prompt);
}

// OUT's two-stage check; a refusal is explained and waits for a key.
bool outputPatternAccepted(console::Console& c, const std::string& answer) {
    const std::optional<FieldFault> fault = console::answerFault(Check::PatternWithNotices, answer);
    if (fault == FieldFault::WrongLength) showPromptNotice(c, "ENTER 6 CHARACTERS (ie. 00XX11)");
    if (fault == FieldFault::NotPatternCharacters) {
        showPromptNotice(c, "MAKE SURE ALL CHARACTERS ARE: 0,1 & X's");
    }
    // Any fault refuses the answer, including one that has no notice above.
    return !fault;
}

// The notice below spells out 24, so a changed limit stops the build until the text is changed
// too.
static_assert(console::kMaxCommentLength == 24, "the comment notice names the limit");

// Asks for the comment until it fits its 24 characters and holds no double
// quote; then stores it, redraws the main menu and moves to the next line.
void commentStep(console::Console& c) {
    std::string comment;
    for (;;) {
        comment = ask(c, {22, 3, "COMMENTS"});
        const std::optional<FieldFault> fault = console::commentFault(comment);
        if (!fault) break;
        if (fault == FieldFault::CommentTooLong) {
            showPromptNotice(c, "MAXIMUM COMMENT LENGTH IS 24 CHARACTERS");
        }
        // Other faults get no notice: the box is just cleared and the question asked again.
        console::drawEditPromptBox(c);
    }
    c.state.Store.edit(c.state.CurrentLine).comment = comment;
    console::drawMainMenu(c);
    ++c.state.CurrentLine;
}

// Accepted goes on to the comment, Refused asks again from the first question, Cancelled removes
// the line.
enum class Step { Accepted, Refused, Cancelled };

// The second value of INPT, LOOP and UNTL, written into param2 when accepted.
Step askSecondValue(console::Console& c, const CommandFacts& command) {
    const SecondValue& second = command.entry.second;
    if (second.clearsBox) console::drawEditPromptBox(c);
    console::setColours(c.screen, console::colour::Prompt);
    if (second.note != nullptr) platform::printAt(c.screen, second.noteRow, 3, second.note);
    std::string answer = ask(c, second.question);
    // Tested before the check, so an empty answer cancels and is never treated as a refusal.
    if (answer.empty()) return Step::Cancelled;
    // param1 is already stored by now; the next pass asks for it again and overwrites it.
    if (!console::passesCheck(console::fieldCheck(command, 3), answer)) return Step::Refused;
    c.state.Store.edit(c.state.CurrentLine).param2 = answer;
    return Step::Accepted;
}

// One pass of the entry from the blank prompt box up to the comment step.
Step askValues(console::Console& c, const CommandFacts& command) {
    const console::EntryDialogue& entry = command.entry;
    console::drawEditPromptBox(c);
    printTexts(c, entry.texts);
    c.state.Store.edit(c.state.CurrentLine).command = std::string(command.mnemonic);
    // A command without values goes straight to its comment.
    if (entry.check == Check::None) return Step::Accepted;

    std::string answer = ask(c, entry.first);
    if (answer.empty()) return Step::Cancelled;
    if (entry.check == Check::PatternWithNotices) {
        if (!outputPatternAccepted(c, answer)) return Step::Refused;
        c.state.Store.edit(c.state.CurrentLine).param1 = answer;
        // Clears the pattern question before the comment is asked; this branch never asks for a
        // second value.
        console::drawEditPromptBox(c);
        return Step::Accepted;
    }
    if (!console::passesCheck(entry.check, answer)) return Step::Refused;
    c.state.Store.edit(c.state.CurrentLine).param1 = answer;
    if (!entry.asksSecondValue()) return Step::Accepted;
    return askSecondValue(c, command);
}

}  // namespace

const CommandFacts* entryForKey(platform::Key key) {
    // Other kinds of key are turned away before the cast, where their code could pass for a
    // letter.
    if (key.kind != platform::Key::Kind::Char) return nullptr;
    return console::commandForKey(static_cast<char>(key.code));
}

void showPromptNotice(console::Console& c, std::string_view text) {
    // The notice stays on the screen after the key; the callers here redraw the box before they
    // ask again.
    console::drawEditPromptBox(c);
    platform::printAt(c.screen, 20, 3, text);
    platform::printAt(c.screen, 21, 3, "PRESS ANY KEY TO CONTINUE");
    console::WaitAnyKey(c);
}

void runCommandEntry(console::Console& c, const CommandFacts& command) {
    for (;;) {
        Step step = askValues(c, command);
        if (step == Step::Cancelled) {
            deleteCurrentLine(c);
            return;
        }
        if (step == Step::Accepted) break;
    }
    commentStep(c);
}

}  // namespace program
