#include "shell/shell.h"

#include <exception>

#include "card/detection.h"
#include "card/port_map.h"
#include "console/colours.h"
#include "console/line_input.h"
#include "console/screens.h"
#include "execution/download.h"
#include "execution/host_run.h"
#include "files/printout.h"
#include "files/program_files.h"
#include "program/editor.h"
#include "terminal/terminal_mode.h"

namespace shell {

using console::Console;
using console::Flow;
using platform::Key;
namespace scan = platform::scan;

namespace {

void showDetectionNotice(Console& c) {
    platform::Screen& s = c.screen;
    s.clear();
    console::setColours(s, console::colour::Plain);
    s.locate(5, 1);
    s.printLine("THE SOFTWARE IS NOT DETECTING A TRX640 SERIES INDEXER");
    s.print("AT ADDRESS ");
    console::setColours(s, console::colour::DetectionAddress);
    s.printLine("HEX " + card::hexAddressText(c.state.BoardAddress));
    console::setColours(s, console::colour::Plain);
    s.printLine("TO CONTINUE WITHOUT A BOARD PRESS THE 0 KEY");
    s.printLine("IF THERE IS A BOARD INSTALLED AT THE PROPER ADDRESS AND IT IS");
    s.printLine(" NOT RESPONDING, CONTINUE AND IT WILL BE DETECTED");
    console::setColours(s, console::colour::AddressEntry);
    s.printLine();
    s.printLine("Please Enter a new HEX Address (0 to CONTINUE):");
}

// Asks for a new address until the entry is 0 or converts to an address
// above the PC's own system ports: an entry from 1 to 100 would give
// address 0, so it is refused and asked again, and no card traffic goes
// there. Returns 0 to continue without a card, else the new address.
int askForAddress(Console& c) {
    for (;;) {
        float typed = console::inputNumber(c, "HEX");
        if (typed == 0) return 0;
        int address = card::HexTextToNumber(typed);
        if (address != 0) return address;
    }
}

}  // namespace

// Nothing is sent before the first probe: the start-up initialisation of the
// axes follows the probe, for the axes it found, so no blind writes reach an
// address where no card answered.
int DetectBoard(Console& c) {
    for (;;) {
        if (card::ProbeBoard(c.link, c.state.BoardAddress) != card::kNoAxis) break;
        showDetectionNotice(c);
        int address = askForAddress(c);
        if (address == 0) break;
        c.state.BoardAddress = address;
        console::setColours(c.screen, console::colour::Plain);
    }
    return card::ProbeBoard(c.link, c.state.BoardAddress);
}

namespace {

// Initialises each axis the probe found: A for 1, B for 99, both for 2,
// none when no axis answered.
void initialiseFoundAxes(Console& c) {
    int found = c.state.DetectedAxes;
    if (found == card::kAxisAOnly || found == card::kBothAxes) {
        c.state.LastCardStatus = card::InitAxis(c.link, c.state.BoardAddress, card::kAxisA);
    }
    if (found == card::kAxisBOnly || found == card::kBothAxes) {
        c.state.LastCardStatus = card::InitAxis(c.link, c.state.BoardAddress, card::kAxisB);
    }
}

}  // namespace

void startUp(Console& c) {
    c.state = console::ConsoleState{};
    console::setColours(c.screen, console::colour::Plain);
    c.screen.clear();
    c.state.BoardAddress = card::kDefaultBoardAddress;
    c.state.DetectedAxes = DetectBoard(c);
    initialiseFoundAxes(c);
    console::setStartupAxisStates(c.state);
    c.state.CurrentLine = 1;
    c.state.ModeTitle = "MAIN MODE";
    c.state.ListingRow = 1;
    console::drawMainScreen(c);
}

namespace {

void showTitle(Console& c, const char* shown, const char* title) {
    console::setColours(c.screen, console::colour::ModeTitle);
    c.screen.locate(17, 1);
    c.screen.printLine(shown);
    c.state.ModeTitle = title;
}

// Reads the keyboard without waiting; when nothing is there, idles until a
// key comes, so that a waiting console costs no CPU.
Key readKey(Console& c) {
    Key key = c.keyboard.poll();
    if (!key.present()) c.clock.idle(platform::WaitFor::key());
    return key;
}

bool isScrollUp(Key k) { return k.isExt(scan::Up) || k.isChar('8'); }
bool isScrollDown(Key k) { return k.isExt(scan::Down) || k.isChar('2'); }
bool isQuit(Key k) { return k.isExt(scan::F9) || k.isExt(scan::F10); }

// The scroll keys shared by both loops.
void dispatchScroll(Console& c, Key key) {
    if (isScrollUp(key)) console::scrollUp(c);
    if (isScrollDown(key)) console::scrollDown(c);
    if (key.isExt(scan::PageUp)) console::pageUp(c);
    if (key.isExt(scan::PageDown)) console::pageDown(c);
}

}  // namespace

Flow mainModeLoop(Console& c) {
    for (;;) {
        showTitle(c, "MAIN MODE         ", "MAIN MODE         ");
        Key key = readKey(c);
        if (!key.present()) continue;
        if (key.isExt(scan::F1)) program::insertMode(c);
        if (key.isExt(scan::F2)) program::addMode(c);
        if (key.isExt(scan::F3)) program::deleteCurrentLine(c);
        if (key.isExt(scan::F4)) files::saveProgram(c);
        if (key.isExt(scan::F5)) files::loadProgram(c);
        if (key.isExt(scan::F6)) {
            console::drawOptionMenu(c);
            return Flow::OptionMenu;
        }
        // A run that met a command of code 27 returns here and the pass goes on.
        if (key.isExt(scan::F7) && execution::runProgram(c) == Flow::MainMode) return Flow::MainMode;
        if (isQuit(key)) return Flow::Quit;
        dispatchScroll(c, key);
    }
}

Flow optionMenuLoop(Console& c) {
    for (;;) {
        showTitle(c, "OPTION MENU        ", "OPTION MENU     ");
        Key key = readKey(c);
        if (!key.present()) continue;
        if (key.isExt(scan::F1)) return terminal::runTerminalMode(c);
        // The single step hands back the key it read at its end; the entries
        // after F2 look at that key in this same pass.
        if (key.isExt(scan::F2) && execution::stepProgram(c, key) == Flow::MainMode) {
            return Flow::MainMode;
        }
        if (key.isExt(scan::F3)) files::clearProgram(c);
        if (key.isExt(scan::F4)) return files::printProgram(c);
        if (key.isExt(scan::F5)) execution::sendProgram(c);
        if (key.isExt(scan::F6)) {
            console::drawMainMenu(c);
            return Flow::MainMode;
        }
        if (key.isExt(scan::F7)) execution::runProgramOnCard(c);
        if (isQuit(key)) return Flow::Quit;
        dispatchScroll(c, key);
    }
}

void runLoops(Console& c) {
    Flow flow = Flow::MainMode;
    while (flow != Flow::Quit) {
        flow = (flow == Flow::OptionMenu) ? optionMenuLoop(c) : mainModeLoop(c);
    }
    console::setColours(c.screen, console::colour::Plain);
    c.screen.clear();
}

int runConsole(Console& c) {
    try {
        startUp(c);
        runLoops(c);
        return 0;
    } catch (const std::exception&) {
        // The general fault handler: "ERROR" at the cursor, the bell, and
        // the program ends.
        c.screen.printLine("ERROR");
        c.screen.bell();
        return 1;
    }
}

}  // namespace shell
