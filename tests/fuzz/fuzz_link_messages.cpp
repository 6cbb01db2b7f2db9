// The live link's parsers against any bytes: each line of the input is
// read as a message of a server (by the panel, which takes it into its
// model and draws both its views) and as a client's request (by the
// console's server). Nothing may crash or overflow, and whatever is taken
// must be in the range the protocol gives.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "panel/panel.h"
#include "platform/screen.h"
#include "simlink/protocol.h"

namespace {

// Each branch tests one kind of message against its ranges; a result of a kind not named here
// passes through unchecked.
void checkTaken(const simlink::ServerMessage& message) {
    if (const auto* card = std::get_if<simlink::CardView>(&message)) {
        FUZZ_CHECK(std::isfinite(card->time) && card->time >= 0, "a state's time");
        for (const simlink::AxisView& axis : card->axes) {
            FUZZ_CHECK(axis.position >= -1'000'000'000'000 && axis.position <= 1'000'000'000'000,
                       "a position");
            FUZZ_CHECK(axis.index >= 0 && axis.index <= 0xFFFF, "an index");
            // No isfinite is needed here even if a rate is a floating-point value: a NaN fails
            // every comparison and so fails the check.
            FUZZ_CHECK(axis.baseHz >= 0 && axis.baseHz < 25000 && axis.maxHz >= 0 &&
                           axis.maxHz < 25000,
                       "a speed");
        }
        // ORing the four patterns lets one mask test them all: only bits 0 to 5 may be set, so a
        // 0x40 in any one of them survives the mask and fails.
        FUZZ_CHECK(((card->inputsOn | card->outputs | card->wired | card->forced) & ~0x3F) == 0,
                   "a pattern");
    } else if (const auto* io = std::get_if<simlink::IoView>(&message)) {
        FUZZ_CHECK(std::isfinite(io->time) && io->time >= 0, "an io time");
        for (std::int64_t position : io->positions) {
            FUZZ_CHECK(position >= -1'000'000'000'000 && position <= 1'000'000'000'000,
                       "an io position");
        }
    } else if (const auto* machine = std::get_if<simlink::MachineView>(&message)) {
        FUZZ_CHECK(machine->inputs.size() <= 6, "the machine's inputs");
        for (const auto& input : machine->inputs) {
            FUZZ_CHECK(input.number >= 1 && input.number <= 6, "a machine input's number");
        }
    } else if (const auto* command = std::get_if<simlink::CommandView>(&message)) {
        FUZZ_CHECK(command->operands.size() <= 2, "a command's operands");
        FUZZ_CHECK(command->axis == "A" || command->axis == "B", "a command's axis");
    } else if (const auto* skipped = std::get_if<simlink::SkippedView>(&message)) {
        FUZZ_CHECK(skipped->count > 0, "a skipped count");
    } else if (const auto* lost = std::get_if<simlink::LostView>(&message)) {
        FUZZ_CHECK(lost->count > 0 && std::isfinite(lost->time), "a lost count");
    }
}

// A request comes back as inputs to set, inputs to release, or a string with the reason for
// refusing it.
void checkRequest(std::string_view line) {
    const simlink::Request request = simlink::parseRequest(line);
    if (const auto* set = std::get_if<simlink::SetInputs>(&request)) {
        // An input may be switched on only if the mask selects it: mask 0x05 with active 0x04
        // passes, while active 0x02 leaves a bit outside the mask and fails.
        FUZZ_CHECK(set->mask != 0 && (set->mask & ~0x3F) == 0 && (set->active & ~set->mask) == 0,
                   "a request's inputs");
    } else if (const auto* release = std::get_if<simlink::ReleaseInputs>(&request)) {
        FUZZ_CHECK(release->mask != 0 && (release->mask & ~0x3F) == 0, "a release's inputs");
    } else {
        // std::get throws if the request holds some other alternative, so a new kind of request
        // needs its own branch above.
        FUZZ_CHECK(!std::get<std::string>(request).empty(), "a refusal says why");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // One model takes every line, so later messages meet the state that earlier ones left.
    panel::PanelModel model;
    model.connected = true;
    std::size_t start = 0;
    // With <= an empty input still gives one empty line, and "A\n" gives "A" and then an empty
    // line.
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        std::string refusal;
        checkTaken(simlink::parseServerMessage(line, &refusal));
        model.takeLine(line);
        checkRequest(line);
        // After the last line end is input.size(), so start passes it and the loop stops.
        start = end + 1;
    }
    platform::Screen screen;
    // The first drawing uses the view the model has after the lines; the scope is drawn below.
    panel::draw(model, screen);
    model.view = panel::View::Scope;
    // Every fourth span (0, 4, 8 and so on) is drawn, onto the same screen without clearing it
    // here.
    for (std::size_t span = 0; span < panel::kScopeSpans.size(); span += 4) {
        model.span = span;
        panel::draw(model, screen);
    }
    return 0;
}
