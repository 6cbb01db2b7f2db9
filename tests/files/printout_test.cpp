/*
 * Runs the printout and the clear command on a console made of test parts and checks what they
 * leave behind: the printer job, the screen, the store and the current line. A test fills the
 * store and queues its answers first, because the call under test then runs to its end. Where a
 * notice waits for a key, pressKeyWhenWaiting() keeps the screen and answers it. A question the
 * script cannot answer ends the call with ScriptEnded and leaves the screen as it stood.
 */
#include <gtest/gtest.h>

#include <vector>

#include "files/printout.h"
#include "files/program_files.h"
#include "files_fixture.h"
#include "platform/wait.h"

namespace {

using files_test::Files;

// The printer lines of a job, split at CR LF.
std::vector<std::string> printerLines(const std::string& job) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // `end` gets its value in the condition, and the step then skips the two bytes of the CR LF
    // just found. "A\r\n\f\r\n" gives "A" and "\f" and leaves `start` at 6, the size of the job;
    // text after the last line end would leave it short.
    for (std::size_t end; (end = job.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(job.substr(start, end - start));
    }
    EXPECT_EQ(start, job.size()) << "the job ends with a line end";
    return lines;
}

// The 1-based column where `text` starts on a printer line; 0 when absent.
std::size_t columnOf(const std::string& line, const std::string& text) {
    std::size_t at = line.find(text);
    return at == std::string::npos ? 0 : at + 1;
}

// Print zones are 14 columns wide and start at 1, 15, 29, 43 and so on. In the first line "10"
// fills columns 15 and 16, 12 blanks lead to 29, and the empty second parameter leaves its whole
// zone of 14 blank, so the comment still starts at 43.
TEST(Printout, LinesInPrintZonesEndedByAFormFeed) {
    Files f;
    f.setLine(1, "ACCL", "10", "", "SLOW START");
    f.setLine(2, "LOOP", "1", "3", "AGAIN");
    f.setLine(4, "QUIT");  // after the gap: not printed
    console::Flow flow = files::printProgram(f.console);

    ASSERT_EQ(f.printer.jobs.size(), 1u);
    EXPECT_EQ(f.printer.jobs[0],
              " 1    ACCL    10" + std::string(12, ' ') + std::string(14, ' ') + "SLOW START\r\n"
              " 2    LOOP    1" + std::string(13, ' ') + "3" + std::string(13, ' ') + "AGAIN\r\n"
              "\f\r\n");
    EXPECT_EQ(flow, console::Flow::MainMode);
    EXPECT_TRUE(f.mainScreenShown());
}

// A third digit in the line number moves the command from column 7 to 8, while the comment stays
// at 43 because its zone does not depend on the number.
TEST(Printout, CommandColumnByLineNumber) {
    Files f;
    for (int k = 1; k <= 100; ++k) f.setLine(k, "NUM", std::to_string(k), "", "C" + std::to_string(k));
    files::printProgram(f.console);
    ASSERT_EQ(f.printer.jobs.size(), 1u);
    std::vector<std::string> lines = printerLines(f.printer.jobs[0]);
    ASSERT_EQ(lines.size(), 101u);
    const struct {
        int k;
        std::size_t commandColumn;
    } cases[] = {{1, 7}, {9, 7}, {10, 7}, {99, 7}, {100, 8}};
    for (const auto& c : cases) {
        const std::string& line = lines[static_cast<std::size_t>(c.k - 1)];
        EXPECT_EQ(columnOf(line, "NUM"), c.commandColumn) << "line " << c.k;
        EXPECT_EQ(line.substr(0, c.commandColumn - 1).find_first_not_of(' '), 1u) << "line " << c.k;
        EXPECT_EQ(columnOf(line, " " + std::to_string(c.k) + " "), 1u) << "line " << c.k;
        EXPECT_EQ(columnOf(line, "C" + std::to_string(c.k)), 43u) << "line " << c.k;
    }
    EXPECT_EQ(lines[100], "\f");
}

// A 20-character parameter from column 15 ends at 34, past the start of the zone at 29, so the
// next field goes on to 43 and the one after it to 57.
TEST(Printout, LongFieldsPushTheFollowingFieldsAZoneOnOrToANewLine) {
    Files f;
    f.setLine(1, "INPT", "12345678901234567890", "P2", "WIDE");  // param1 enters the third zone
    f.setLine(2, "INPT", "12345678901234567890", "ABCDEFGHIJKLMNOPQRST", "LATE");  // to column 62
    f.setLine(3, "GO", "", "", "X");
    files::printProgram(f.console);
    std::vector<std::string> lines = printerLines(f.printer.jobs.at(0));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(columnOf(lines[0], "P2"), 43u);
    EXPECT_EQ(columnOf(lines[0], "WIDE"), 57u);
    // After column 62 the next zone would start at 71 with 10 columns left:
    // a line end, and the comment starts its own line.
    EXPECT_EQ(lines[1], " 2    INPT    12345678901234567890" + std::string(8, ' ') + "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(lines[2], "LATE");
    EXPECT_EQ(columnOf(lines[3], "X"), 43u);
    EXPECT_EQ(lines[4], "\f");
}

TEST(Printout, AnEmptyProgramPrintsOnlyTheFormFeed) {
    Files f;
    f.setLine(2, "GO");  // line 1 is empty, so the program is
    files::printProgram(f.console);
    ASSERT_EQ(f.printer.jobs.size(), 1u);
    EXPECT_EQ(f.printer.jobs[0], "\f\r\n");
}

TEST(Printout, NoPrinterGivesANoticeAndKeepsTheProgram) {
    Files f;
    f.printer.fail = true;
    f.setLine(1, "GO");
    f.pressKeyWhenWaiting();
    console::Flow flow = files::printProgram(f.console);

    ASSERT_TRUE(f.atWait);
    EXPECT_EQ(f.trimmed(f.atWait->rowText(20)), "PRINTER NOT READY: PRINTER NOT READY");
    EXPECT_EQ(f.trimmed(f.atWait->rowText(21)), "PRESS ANY KEY TO CONTINUE");
    EXPECT_EQ(Files::colours(*f.atWait, 1, 1), "15/1");
    EXPECT_EQ(flow, console::Flow::MainMode);
    EXPECT_EQ(f.st().Store.at(1).command, "GO");
    EXPECT_TRUE(f.mainScreenShown());
}

// What the terminal was last painted with: the screen as the clock's waits
// last serviced their sources.
struct PaintedScreen final : platform::WaitSource {
    // Keeps a reference, so `screen` follows the live console, while service() copies it:
    // `painted` stays as it was when the screen changes between two waits.
    explicit PaintedScreen(const platform::Screen& shown) : screen(shown) {}
    void service(double) override { painted = screen; }
    const platform::Screen& screen;
    std::optional<platform::Screen> painted;
};

TEST(Printout, WhileThePrinterTakesItsTimeTheBlankScreenIsShownAndKeysWait) {
    Files f;
    f.printer.fail = true;
    f.setLine(1, "GO");
    // Old text for the printout to clear. If no wait serviced its sources between the clearing and
    // the printing, row 17 of `painted` would still show it, or there would be no copy at all.
    f.screen.locate(17, 1);
    f.screen.print("OPTION MENU");
    PaintedScreen terminal(f.screen);
    platform::WaitRegistration painting(f.clock.waits(), terminal);
    std::optional<platform::Screen> shownWhilePrinting;
    f.printer.whilePrinting = [&] {
        shownWhilePrinting = terminal.painted;
        // Typed while the console waits for the printer: F9 would end the
        // program, and any key would answer the notice before it is seen.
        f.keys.push(platform::Key::ext(platform::scan::F9));
        f.keys.type("x");
    };
    f.pressKeyWhenWaiting();
    console::Flow flow = files::printProgram(f.console);

    ASSERT_TRUE(shownWhilePrinting);
    EXPECT_EQ(f.trimmed(shownWhilePrinting->rowText(17)), "");
    ASSERT_TRUE(f.atWait);
    EXPECT_EQ(f.trimmed(f.atWait->rowText(20)), "PRINTER NOT READY: PRINTER NOT READY");
    EXPECT_EQ(flow, console::Flow::MainMode);
    // The notice had to wait for a key of its own, so F9 and x were thrown away before it; neither
    // may be left over for the main menu.
    EXPECT_TRUE(f.keys.empty());
}

// The job has a default title until a save or a load gives the program a file name, ending
// included. The later name replaces the earlier one, so the order of the calls matters here.
TEST(Printout, TheJobIsNamedAfterTheProgramFile) {
    Files f;
    f.setLine(1, "GO");
    files::printProgram(f.console);
    f.keys.answer("demo");
    files::saveProgram(f.console);
    files::printProgram(f.console);
    f.folder.files["OTHER.TX6"] = "\"GO\",\"\",\"\",\"\",\"\"\r\n";
    f.keys.answer("OTHER");
    files::loadProgram(f.console);
    files::printProgram(f.console);
    EXPECT_EQ(f.printer.titles, (std::vector<std::string>{"indexcon", "demo.TX6", "OTHER.TX6"}));
}

TEST(ClearProgram, PromptInTheBox) {
    Files f;
    f.keys.type("Y");  // no Enter: the scenario stops at the question
    EXPECT_THROW(files::clearProgram(f.console), testing_support::ScriptEnded);
    EXPECT_EQ(f.row(20, 3, 24), "ARE YOU SURE Y/(N) ? Y");  // the answer echoed after "? "
    EXPECT_EQ(f.colours(20, 3), "1/7");
    EXPECT_EQ(f.screen.cell(19, 1).code, platform::cp437::TopLeft);
}

// Blanks around the answer do not count, but the rest has to be the single letter: "  y  " clears
// and "YES" does not.
TEST(ClearProgram, OnlyYOrLowerYEmptiesTheProgramAndTheLineAfterIt) {
    const struct {
        const char* answer;
        bool clears;
    } cases[] = {{"y", true}, {"Y", true}, {"  y  ", true}, {"YES", false}, {"", false}, {"N", false}};
    for (const auto& c : cases) {
        Files f;
        f.setLine(1, "ACCL", "10", "", "FIRST");
        f.setLine(2, "GO");
        f.st().Store.edit(3).param1 = "stale";  // the empty-command line after the program
        f.setLine(5, "QUIT", "", "", "LATER");  // a slot after the gap
        f.st().CurrentLine = 2;
        f.st().ListingRow = 2;
        f.keys.answer(c.answer);
        files::clearProgram(f.console);

        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(f.st().Store.at(k) == console::ProgramLine{}, c.clears)
                << c.answer << " line " << k;
        }
        EXPECT_EQ(f.st().Store.at(5).comment, "LATER") << c.answer;
        EXPECT_EQ(f.st().CurrentLine, c.clears ? 1 : 2) << c.answer;
        EXPECT_EQ(f.st().ListingRow, 2) << c.answer;
        EXPECT_TRUE(f.mainScreenShown()) << c.answer;
    }
}

}  // namespace
