#include "files/printout.h"

#include <algorithm>

#include "console/colours.h"
#include "console/line_input.h"
#include "console/screens.h"
#include "files/notice_text.h"

namespace files {

using console::Console;

namespace {

constexpr int kZoneWidth = 14;
constexpr int kPrinterWidth = 80;
constexpr const char* kLineEnd = "\r\n";
constexpr std::string_view kConsoleName = "indexcon";

// One printer line as it is built: the text and the columns written so far.
struct PrinterLine {
    std::string& out;
    int written = 0;

    void put(const std::string& text) {
        out += text;
        written += static_cast<int>(text.size());
    }
    void end() {
        out += kLineEnd;
        written = 0;
    }
    // Blanks up to the start of the next zone after the text written; when
    // that zone would leave fewer than 14 columns of the 80-column line, a
    // line end instead, and the next field starts a new line.
    void nextZone() {
        int zone = (written / kZoneWidth + 1) * kZoneWidth;
        if (zone + kZoneWidth > kPrinterWidth) {
            end();
            return;
        }
        put(std::string(static_cast<std::size_t>(zone - written), ' '));
    }
};

void printLine(std::string& out, int k, const console::ProgramLine& line) {
    PrinterLine printer{out};
    // The command starts in column 7 up to line 99, in column 8 from 100 on.
    printer.put(platform::formatNumber(k) + (k <= 9 ? "   " : "  "));
    printer.put(line.command);
    printer.nextZone();
    printer.put(line.param1);
    printer.nextZone();
    printer.put(line.param2);
    printer.nextZone();
    printer.put(line.comment);
    printer.end();
}

void discardTypedKeys(Console& c) {
    while (c.keyboard.poll().present()) {
    }
}

}  // namespace

std::string printoutText(const console::ConsoleState& state) {
    std::string out;
    for (int k = 1; k <= state.LineCount; ++k) printLine(out, k, state.Store.at(k));
    out += '\f';
    out += kLineEnd;
    return out;
}

std::string printoutTitle(const console::ConsoleState& state) {
    return state.ProgramName.empty() ? std::string(kConsoleName) : state.ProgramName;
}

console::Flow printProgram(Console& c) {
    console::countLines(c.state);
    console::setColours(c.screen, console::colour::FileScreen);
    c.screen.clear();
    // Handing the job over may take as long as the printer's time limit:
    // the operator sees the blank screen meanwhile, not the menu left behind.
    c.clock.waits().serviceAll(c.clock.elapsed());
    std::string reason;
    // The printout goes as one job; when no printer takes it the operator is
    // told, and the program stays as it is.
    const std::string bytes = printoutText(c.state);
    const std::string title = printoutTitle(c.state);
    if (!c.printer.printJob({title, bytes}, reason)) {
        // Keys typed while the console waited for the printer were typed
        // before the notice was there: they must not answer it.
        discardTypedKeys(c);
        platform::printAt(c.screen, 20, 1, noticeText("PRINTER NOT READY: ", reason));
        platform::printAt(c.screen, 21, 1, "PRESS ANY KEY TO CONTINUE");
        console::WaitAnyKey(c);
    }
    console::drawMainScreen(c);
    return console::Flow::MainMode;
}

void clearProgram(Console& c) {
    console::drawEditPromptBox(c);
    console::setColours(c.screen, console::colour::Prompt);
    c.screen.locate(20, 3);
    std::string answer = console::inputText(c, "ARE YOU SURE Y/(N) ");
    if (answer == "Y" || answer == "y") {
        console::countLines(c.state);
        // The program's lines and the empty line after them; later slots
        // keep whatever they hold.
        int last = std::min(c.state.LineCount + 1, console::kLastLine);
        for (int k = 1; k <= last; ++k) c.state.Store.edit(k) = console::ProgramLine{};
        c.state.CurrentLine = 1;
    }
    console::drawMainScreen(c);
}

}  // namespace files
