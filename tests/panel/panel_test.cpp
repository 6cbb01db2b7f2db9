// The panel's model, keys and screen, without a terminal or a console.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "panel/panel.h"

namespace {

using panel::KeyAction;
using panel::PanelModel;
using platform::Key;

simlink::CardView cardWith(std::int64_t positionA, std::uint8_t inputsOn, std::uint8_t outputs) {
    simlink::CardView card;
    card.time = 3.0;
    card.axes[0] = {"A", true, positionA, false, false, false, 400, true, 402, 1019};
    card.axes[1] = {"B", false, 0, false, false, false, 0, true, 402, 1019};
    card.inputsOn = inputsOn;
    card.outputs = outputs;
    return card;
}

std::string row(const platform::Screen& screen, int r) {
    std::string text = screen.rowText(r);
    return text;
}

TEST(PanelKeys, QuitInputViewSpanOrNothing) {
    const struct {
        Key key;
        KeyAction::Kind kind;
        int input;
    } cases[] = {
        {Key::ch('q'), KeyAction::Kind::Quit, 0},
        {Key::ch('Q'), KeyAction::Kind::Quit, 0},
        {Key::ch(platform::kEsc), KeyAction::Kind::Quit, 0},
        {Key::ext(platform::scan::F10), KeyAction::Kind::Quit, 0},
        {Key::ch('1'), KeyAction::Kind::Input, 1},
        {Key::ch('6'), KeyAction::Kind::Input, 6},
        {Key::ch('s'), KeyAction::Kind::SwitchView, 0},
        {Key::ch(platform::kTab), KeyAction::Kind::SwitchView, 0},
        {Key::ch('+'), KeyAction::Kind::LongerSpan, 0},
        {Key::ch('='), KeyAction::Kind::LongerSpan, 0},
        {Key::ch('-'), KeyAction::Kind::ShorterSpan, 0},
        {Key::ch('0'), KeyAction::Kind::Nothing, 0},
        {Key::ch('7'), KeyAction::Kind::Nothing, 0},
        {Key::ext(platform::scan::F9), KeyAction::Kind::Nothing, 0},
        {Key::none(), KeyAction::Kind::Nothing, 0},
    };
    for (const auto& c : cases) {
        const KeyAction action = panel::actionFor(c.key);
        EXPECT_EQ(action.kind, c.kind) << int(c.key.code);
        EXPECT_EQ(action.input, c.input) << int(c.key.code);
    }
}

TEST(PanelModel, TogglesTheInputAsLastSeenAndKeepsTheLatestCommands) {
    PanelModel model;
    model.connected = true;
    EXPECT_FALSE(panel::inputRequest(model, 3)) << "no state yet";
    model.take(cardWith(0, 0x04, 0));
    EXPECT_EQ(nlohmann::json::parse(*panel::inputRequest(model, 3)),
              nlohmann::json::parse(R"({"input":3,"active":false})"));
    EXPECT_EQ(nlohmann::json::parse(*panel::inputRequest(model, 6)),
              nlohmann::json::parse(R"({"input":6,"active":true})"));

    const int sent = 2 * static_cast<int>(panel::kLogLength) + 40;
    for (int i = 0; i < sent; ++i) {
        model.take(simlink::CommandView{0, i % 2 ? "B" : "A", 'N', {}, "N " + std::to_string(i)});
    }
    ASSERT_EQ(model.logs[0].size(), panel::kLogLength);
    EXPECT_EQ(model.logs[0].back().text, "N " + std::to_string(sent - 2));
    EXPECT_EQ(model.logs[1].back().text, "N " + std::to_string(sent - 1));
    EXPECT_EQ(model.logs[0].front().text, "N " + std::to_string(sent - 2 * panel::kLogLength));

    model.disconnected();
    EXPECT_FALSE(model.card);
    EXPECT_FALSE(panel::inputRequest(model, 3));
}

// While it waits the panel says what it found at the path: a listener of
// another user or one that takes no connection is no missing console.
TEST(PanelScreen, WhileItWaitsItSaysWhatServesThePath) {
    const struct {
        simlink::ConnectFailure why;
        const char* headline;
    } cases[] = {
        {simlink::ConnectFailure::NotServed, "No console serves /tmp/s.sock"},
        {simlink::ConnectFailure::OtherUser, "/tmp/s.sock is served by another user's process"},
        {simlink::ConnectFailure::Busy, "/tmp/s.sock is served but takes no connection"},
        {simlink::ConnectFailure::Failed, "Cannot connect to /tmp/s.sock"},
        {simlink::ConnectFailure::None, "Connected to /tmp/s.sock; waiting for the card"},
    };
    for (const auto& c : cases) {
        PanelModel model;
        model.socketPath = "/tmp/s.sock";
        model.connectFailure = c.why;
        platform::Screen screen;
        panel::draw(model, screen);
        EXPECT_EQ(row(screen, 12).substr(3, std::string(c.headline).size()), c.headline);
        for (int r = 1; r <= platform::Screen::kRows; ++r) {
            if (c.why != simlink::ConnectFailure::NotServed) {
                EXPECT_EQ(row(screen, r).find("No console serves"), std::string::npos) << r;
            }
        }
    }
}

TEST(PanelScreen, ShowsTheCardOrThatItWaits) {
    PanelModel model;
    model.socketPath = "/run/user/1000/indexcon-sim.sock";
    platform::Screen screen;
    panel::draw(model, screen);
    EXPECT_NE(row(screen, 1).find("WAITING FOR A CONSOLE"), std::string::npos);
    EXPECT_NE(row(screen, 12).find("/run/user/1000/indexcon-sim.sock"), std::string::npos);

    model.connected = true;
    model.take(cardWith(-40, 0x21, 0x20));
    model.take(simlink::CommandView{0, "A", 'G', {}, "G"});
    panel::draw(model, screen);
    EXPECT_NE(row(screen, 1).find("LIVE"), std::string::npos);
    // -40 in big digits, right-aligned in axis A's box; cp437 219 full,
    // 223 upper half, 220 lower half.
    const std::string full(1, '\xDB'), upper(1, '\xDF'), lower(1, '\xDC');
    EXPECT_EQ(row(screen, 4).substr(27, 11), "    " + full + " " + full + " " + full + upper + full);
    EXPECT_EQ(row(screen, 5).substr(27, 11), upper + upper + upper + " " + upper + upper + full +
                                                 " " + full + " " + full);
    EXPECT_NE(row(screen, 2).find("AXIS B (NOT FITTED)"), std::string::npos);
    EXPECT_NE(row(screen, 8).find("INDEX 400   DIRECTION +"), std::string::npos);
    // O6 on, I6 and I1 on (lamp 4), the others off (250).
    const std::string io = row(screen, 10);
    EXPECT_NE(io.find("O6\x04  O5\xFA"), std::string::npos) << io;
    EXPECT_NE(io.find("[6]\x04 [5]\xFA [4]\xFA [3]\xFA [2]\xFA [1]\x04"), std::string::npos) << io;
    EXPECT_EQ(row(screen, 12).substr(1, 1), "G");
}

// The same card on the smallest terminal and a larger one: at 80x25 the log
// shows its newest 13 commands per axis and a long position falls back to
// plain digits; at 120x40 the log shows 28 rows, the axes are 60 wide and the
// same position is in big digits.
TEST(PanelScreen, UsesTheRoomTheTerminalGives) {
    PanelModel model;
    model.connected = true;
    model.take(cardWith(-123456789, 0x01, 0));
    for (int i = 0; i < 20; ++i) model.take(simlink::CommandView{0, "A", 'N', {}, "N " + std::to_string(i)});
    model.take(simlink::CommandView{0, "B", 'G', {}, "G"});

    const struct {
        int rows, cols;
        int firstLogged;   // the oldest command shown
        int bColumn;       // where axis B's box and log begin
        bool bigPosition;  // -123456789 in big digits
    } sizes[] = {{25, 80, 7, 41, false}, {40, 120, 0, 61, true}, {50, 132, 0, 67, true}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        const panel::Layout layout = panel::layoutFor(size.rows, size.cols);
        EXPECT_EQ(layout.helpRow, size.rows);
        EXPECT_EQ(layout.logRows(), size.rows - 12);
        platform::Screen screen(size.rows, size.cols);
        panel::draw(model, screen);

        EXPECT_NE(screen.rowText(size.rows).find("KEYS 1-6 SWITCH INPUTS"), std::string::npos);
        EXPECT_EQ(screen.cell(size.rows, size.cols).bg, 7) << "the help line spans the width";
        EXPECT_EQ(screen.rowText(2, size.bColumn, size.bColumn + 9), "\xDA\xC4 AXIS B ");
        EXPECT_EQ(screen.rowText(11, size.bColumn + 1, size.bColumn + 13), "COMMANDS TO B");
        EXPECT_EQ(screen.rowText(12, size.bColumn + 1, size.bColumn + 1), "G");
        EXPECT_NE(screen.rowText(10).find("[1]\x04"), std::string::npos);

        const int logged = 20 - size.firstLogged;
        ASSERT_LE(logged, layout.logRows());
        for (int i = 0; i < logged; ++i) {
            EXPECT_EQ(screen.rowText(12 + i, 2, 6), ("N " + std::to_string(size.firstLogged + i) + "   ").substr(0, 5));
        }
        if (logged < layout.logRows()) {
            EXPECT_EQ(screen.rowText(12 + logged, 1, size.cols), std::string(static_cast<std::size_t>(size.cols), ' '))
                << "nothing below the newest command";
        }

        const bool plain = screen.rowText(5).find("-123456789") != std::string::npos;
        EXPECT_EQ(plain, !size.bigPosition);
        EXPECT_EQ(screen.rowText(4).find('\xDB') < static_cast<std::size_t>(size.bColumn), size.bigPosition);
    }
}

TEST(PanelScreen, TheHeaderTellsTheTimeOfTheLastChange) {
    PanelModel model;
    model.connected = true;
    model.take(cardWith(0, 0, 0));
    platform::Screen screen;
    panel::draw(model, screen);
    EXPECT_NE(screen.rowText(1).find("LAST CHANGE AT CARD TIME 3.0 s"), std::string::npos)
        << screen.rowText(1);
    EXPECT_EQ(panel::screenSizeFor(20, 60).rows, 25);
    EXPECT_EQ(panel::screenSizeFor(20, 60).cols, 80);
    EXPECT_EQ(panel::screenSizeFor(50, 132).cols, 132);
}

}  // namespace

namespace {

// A console that ends takes its logs with it: the next one starts empty.
TEST(PanelModel, ANewConsoleStartsWithEmptyLogs) {
    PanelModel model;
    model.connected = true;
    model.take(cardWith(5, 0, 0));
    model.take(simlink::CommandView{0, "A", 'G', {}, "G"});
    model.take(simlink::CommandView{0, "B", 'H', {}, "H"});
    model.take(simlink::SkippedView{7});
    model.take(simlink::ErrorView{"not a JSON object"});
    model.disconnected();
    model.connected = true;
    model.take(cardWith(0, 0, 0));

    EXPECT_TRUE(model.logs[0].empty());
    EXPECT_TRUE(model.logs[1].empty());
    EXPECT_EQ(model.skipped, 0);
    EXPECT_EQ(model.lastError, "");
    platform::Screen screen;
    panel::draw(model, screen);
    EXPECT_EQ(screen.rowText(12), std::string(80, ' '));
    EXPECT_EQ(screen.rowText(11).find("left out"), std::string::npos);
    EXPECT_EQ(screen.rowText(25).find("CONSOLE SAYS"), std::string::npos);
}

// The widest speeds the card has and the longest position that fits in big
// digits stay inside each axis's box at 80x25.
TEST(PanelScreen, FiveDigitSpeedsAndNineDigitPositionsFitTheBox) {
    const struct {
        double baseHz, maxHz;
        std::int64_t position;
        const char* speeds;
    } cases[] = {
        {1363, 20370, -12345678, "BASE 1363 Hz  MAX 20370 Hz"},
        {24444, 24444, 123456789, "BASE 24444 Hz  MAX 24444 Hz"},
        {402, 1019, 0, "BASE 402 Hz  MAX 1019 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speeds);
        PanelModel model;
        model.connected = true;
        simlink::CardView card = cardWith(c.position, 0, 0);
        card.axes[1] = card.axes[0];
        card.axes[1].name = "B";
        for (auto& axis : card.axes) {
            axis.baseHz = c.baseHz;
            axis.maxHz = c.maxHz;
        }
        model.take(card);
        platform::Screen screen;
        panel::draw(model, screen);
        for (int left : {1, 41}) {
            for (int r = 3; r <= 8; ++r) {
                EXPECT_EQ(screen.cell(r, left).code, platform::cp437::Vertical) << r;
                EXPECT_EQ(screen.cell(r, left + 39).code, platform::cp437::Vertical) << r;
            }
            const std::string header = screen.rowText(3, left + 1, left + 38);
            EXPECT_NE(header.find("POSITION"), std::string::npos) << header;
            EXPECT_NE(header.find(c.speeds), std::string::npos) << header;
            // Big digits: the rows of the number hold blocks, and no plain digits.
            const std::string digits = std::to_string(c.position);
            EXPECT_EQ(screen.rowText(5).find(digits), std::string::npos);
            EXPECT_NE(screen.rowText(4, left + 1, left + 38).find('\xDB'), std::string::npos);
            // The glyphs (3 columns and a blank each) end beside the box's
            // blank margin; nothing stands to their left.
            const int first = left + 38 - (static_cast<int>(digits.size()) * 4 - 1);
            for (int col = left + 1; col < first; ++col) {
                EXPECT_EQ(screen.cell(4, col).code, ' ') << col;
                EXPECT_EQ(screen.cell(6, col).code, ' ') << col;
            }
        }
    }
}

}  // namespace

namespace {

// Keys 1-6 on a bench machine: a hand-switched input is switched, a wired
// one is forced to the other value, and a forced one given back.
TEST(PanelModel, KeysForceAndReleaseWiredInputs) {
    PanelModel model;
    model.connected = true;
    simlink::CardView card = cardWith(0, 0x05, 0);  // I1 and I3 active
    card.wired = 0x03;                              // I1 and I2 wired
    card.forced = 0x01;                             // I1 forced
    model.take(card);
    const struct {
        int input;
        const char* request;
    } cases[] = {
        {1, R"({"input":1,"force":false})"},
        {2, R"({"input":2,"active":true})"},
        {3, R"({"input":3,"active":false})"},
        {4, R"({"input":4,"active":true})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nlohmann::json::parse(*panel::inputRequest(model, c.input)),
                  nlohmann::json::parse(c.request))
            << c.input;
    }
}

// With a machine the panel names each input and what drives it, marks the
// forced ones, and the log moves down three rows; keys' brackets are
// coloured by wiring.
TEST(PanelScreen, NamesTheMachinesInputsAndMarksTheForcedOnes) {
    PanelModel model;
    model.connected = true;
    simlink::CardView card = cardWith(0, 0x02, 0);
    card.wired = 0x07;
    card.forced = 0x02;
    model.take(card);
    model.take(simlink::MachineView{{{1, "CAM A", "position"},
                                     {2, "CLAMP CLOSED", "output"},
                                     {3, "PART", "pulse"}}});
    for (int i = 0; i < 30; ++i) model.take(simlink::CommandView{0, "A", 'N', {}, "N " + std::to_string(i)});
    platform::Screen screen;
    panel::draw(model, screen);

    EXPECT_EQ(screen.rowText(11, 2, 40), std::string("I1 \xFA CAM A        POSITION") + std::string(13, ' '));
    EXPECT_EQ(screen.rowText(12, 2, 40), std::string("I2 \x04 CLAMP CLOSED OUTPUT   FORCED") + std::string(6, ' '));
    EXPECT_EQ(screen.rowText(13, 2, 24), "I3 \xFA PART         PULSE");
    EXPECT_EQ(screen.rowText(11, 42, 53), "I4 \xFA by hand");
    EXPECT_EQ(screen.cell(12, 29).fg, 14) << "FORCED in yellow";
    EXPECT_EQ(screen.rowText(14, 2, 14), "COMMANDS TO A");
    EXPECT_EQ(screen.rowText(15, 2, 5), "N 20");
    EXPECT_EQ(screen.rowText(24, 2, 5), "N 29");
    // Row 10's keys: [1] wired (cyan brackets), [2] forced (yellow), [4] by hand.
    const std::string io = screen.rowText(10);
    const int key1 = static_cast<int>(io.find("[1]")) + 1, key2 = static_cast<int>(io.find("[2]")) + 1,
              key4 = static_cast<int>(io.find("[4]")) + 1;
    EXPECT_EQ(screen.cell(10, key1).fg, 3);
    EXPECT_EQ(screen.cell(10, key2).fg, 14);
    EXPECT_NE(screen.cell(10, key4).fg, 3);
    EXPECT_NE(screen.rowText(25).find("FORCE OR RELEASE WIRED"), std::string::npos);
}

}  // namespace

namespace {

// A byte the card ignored stands in its axis's log, marked and in light red
// even as the newest line, from the link's own message.
TEST(PanelScreen, BytesTheCardIgnoredAreMarkedInTheLog) {
    PanelModel model;
    model.connected = true;
    model.take(cardWith(0, 0, 0));
    model.take(simlink::CommandView{0, "A", 'G', {}, "G"});
    for (const simlink::IgnoredView& ignored :
         {simlink::IgnoredView{1.5, "A", 72}, simlink::IgnoredView{1.6, "B", 200}}) {
        const std::string line = simlink::encodeIgnored(ignored);
        model.take(simlink::parseServerMessage(line.substr(0, line.size() - 1)));
    }
    ASSERT_EQ(model.logs[0].size(), 2u);
    EXPECT_EQ(model.logs[0].back(), (panel::LogEntry{"ignored H (72)", true}));
    ASSERT_EQ(model.logs[1].size(), 1u);
    EXPECT_EQ(model.logs[1].back(), (panel::LogEntry{"ignored (200)", true}));

    platform::Screen screen;
    panel::draw(model, screen);
    EXPECT_EQ(screen.rowText(12, 2, 2), "G");
    EXPECT_EQ(screen.cell(12, 2).fg, 7) << "an older command in grey";
    EXPECT_EQ(screen.rowText(13, 2, 15), "ignored H (72)");
    EXPECT_EQ(screen.cell(13, 2).fg, 12);
    EXPECT_EQ(screen.rowText(12, 42, 54), "ignored (200)");
    EXPECT_EQ(screen.cell(12, 42).fg, 12);
}

// A state with a number no console sends (1e20 steps, as a server of the
// user's own might send) is refused: the card shown stays as it was, and
// the help line says what was refused. An io change updates the card.
TEST(PanelModel, RefusesAMessageWithANumberOutOfRangeAndTakesIoChanges) {
    PanelModel model;
    model.connected = true;
    const std::string good = simlink::encodeState(cardWith(-40, 0, 0));
    model.takeLine(good.substr(0, good.size() - 1));
    ASSERT_TRUE(model.card);
    nlohmann::json bad = nlohmann::json::parse(good);
    bad["axes"][0]["position"] = 1e20;
    bad["axes"][0]["index"] = -2147483648LL;
    model.takeLine(bad.dump());
    EXPECT_EQ(model.card->axes[0].position, -40);
    EXPECT_EQ(model.card->axes[0].index, 400);
    platform::Screen screen;
    panel::draw(model, screen);
    EXPECT_NE(row(screen, 25).find("REFUSED FROM THE CONSOLE: \"axes.A.position\""), std::string::npos)
        << row(screen, 25);

    const std::string io = simlink::encodeIo({4.0, 0x01, 0x20, 0, {123, 0}});
    model.takeLine(io.substr(0, io.size() - 1));
    EXPECT_EQ(model.card->axes[0].position, 123);
    EXPECT_EQ(model.card->inputsOn, 0x01);
    EXPECT_EQ(model.card->outputs, 0x20);
    EXPECT_DOUBLE_EQ(model.card->time, 4.0);
    model.takeLine(R"({"type":"lost","count":7,"time":4.5})");
    EXPECT_EQ(model.lostChanges, 7);
    model.view = panel::View::Scope;
    panel::draw(model, screen);
    EXPECT_NE(row(screen, 2).find("7 CHANGES NOT SENT BY THE CONSOLE"), std::string::npos) << row(screen, 2);
}

}  // namespace
