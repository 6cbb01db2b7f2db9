// The console: its records and the machine parts it works through. Every
// operation of the console takes it by reference.
#pragma once

#include "card/card_link.h"
#include "console/state.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/port_io.h"
#include "platform/printer.h"
#include "platform/program_folder.h"
#include "platform/screen.h"
#include "platform/type_ahead.h"

namespace console {

// The machine parts the console runs on; chosen by the executable or a test.
struct Devices {
    platform::Screen& screen;
    platform::Keyboard& keyboard;
    platform::Clock& clock;
    platform::PortIo& ports;
    platform::Printer& printer;
    platform::ProgramFolder& folder;
};

struct Console {
    explicit Console(Devices d)
        : screen(d.screen), typeAhead(d.keyboard), keyboard(typeAhead), clock(d.clock),
          printer(d.printer), folder(d.folder), link{d.ports, d.clock} {}
    // `keyboard` refers to the console's own member.
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    ConsoleState state;
    platform::Screen& screen;
    // The keyboard buffer: keys a run's wait took while it looked for a stop
    // key wait here for whatever reads the keyboard next.
    platform::TypeAhead typeAhead;
    // Every reader of keys reads through the buffer.
    platform::Keyboard& keyboard;
    platform::Clock& clock;
    platform::Printer& printer;
    platform::ProgramFolder& folder;
    card::CardLink link;
};

// Where an operation hands control when it is done. Operations return one
// of these instead of calling a key loop, so no loop is ever re-entered.
enum class Flow {
    Return,      // back to the loop that called the operation
    MainMode,    // leave for the main-mode key loop
    OptionMenu,  // leave for the option-menu key loop
    Quit,        // end the program
};

// Axis A, then axis B, each when its record says it is active:
// send(axisNumber, its AxisState) updates the record where it must and calls
// the card; the card status is kept as the last one. With no axis active
// nothing is sent.
template <typename Send>
void forEachActiveAxis(Console& c, Send send) {
    for (int axisNumber : {card::kAxisA, card::kAxisB}) {
        AxisState& axis = c.state.axis(axisNumber);
        if (axis.active != 1) continue;
        c.state.LastCardStatus = send(axisNumber, axis);
    }
}

}  // namespace console
