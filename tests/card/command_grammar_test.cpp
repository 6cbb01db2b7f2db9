// The card's grammar: how taken bytes frame into commands and records, and
// the one text each command is shown by.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "card/command_framer.h"
#include "card/command_text.h"
#include "card/program_language.h"

namespace {

// What a framer made of `bytes`: one line per command, record or dropped
// letter, a record with its address ("A 10 @0").
std::vector<std::string> frame(const std::vector<int>& bytes) {
    card::CommandFramer framer;
    std::vector<std::string> made;
    for (int value : bytes) {
        const auto byte = static_cast<std::uint8_t>(value);
        const card::FramedByte framed = framer.take(byte);
        const card::FramedCommand& c = framer.current();
        const std::string text = card::commandText(c.letter, c.operands());
        const std::string at = framed.address >= 0 ? " @" + std::to_string(c.address) : "";
        if (framed.framing == card::Framing::Unknown) {
            made.push_back("unknown " + std::string(1, static_cast<char>(byte)));
        } else if (framed.framing == card::Framing::Completed) {
            made.push_back(text + at);
        } else if (framed.storeEnded) {
            made.push_back(text + at + " cut short");
        }
    }
    if (framer.open()) made.push_back("open " + card::commandText(framer.current().letter,
                                                                    framer.current().operands()));
    if (framer.storing()) made.push_back("store awaits " + std::to_string(framer.storeRemaining()));
    return made;
}

TEST(CommandFramer, FramesCommandsRecordsAndTheSeparatorSlot) {
    const struct {
        const char* name;
        std::vector<int> bytes;
        std::vector<std::string> made;
    } cases[] = {
        {"letters and their operand bytes", {'N', 144, 1, 'G', 'A', 10}, {"N 400", "G", "A 10"}},
        {"separator dropped from its slot", {'L', 3, ',', 8, 'I', 0xA0, ',', 7},
         {"L 3,8", "I 1XXXXX,7"}},
        {"any other byte in the slot is the operand", {'L', 3, 7, ','}, {"L 3,7", "unknown ,"}},
        {"unknown letters are dropped alone", {'x', 'G', 'V', 'N'}, {"unknown x", "G", "VN"}},
        {"a command cut off", {'N', 144}, {"open N 144"}},
        {"a header fills memory from its first address",
         {'E', 10, 15, 'A', 1, 'L', 0, ',', 10, 'G', 'G'},
         {"E 10 15", "A 1 @10", "L 0,10 @12", "G @15", "G"}},
        {"in memory letters of commands are data", {'E', 0, 2, 'N', 'Q', ','},
         {"E 0 2", "N 11345 @0"}},
        {"in memory a separator outside its slot takes an address",
         {'E', 0, 3, 'L', 2, ',', 1, ','}, {"E 0 3", "L 2,1 @0", ", @3"}},
        {"in memory an unknown letter is a record", {'E', 0, 0, 'x', 'x'},
         {"E 0 0", "x @0", "unknown x"}},
        {"the last address cuts a record short", {'E', 0, 1, 'N', 5, 'G'},
         {"E 0 1", "N 5 @0 cut short", "G"}},
        {"the last address leaves no separator slot", {'E', 0, 1, 'L', 5, ','},
         {"E 0 1", "L 5 @0 cut short", "unknown ,"}},
        {"a header below its first address stores nothing", {'E', 5, 2, 'G'}, {"E 5 2", "G"}},
        {"a download short of its header", {'E', 0, 4, 'A', 1, 'N', 1}, {"E 0 4", "A 1 @0",
                                                                          "open N 1",
                                                                          "store awaits 1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame(c.bytes), c.made) << c.name;
    }
}

TEST(CommandText, NamesEachCommandAsTheOperatorReadsIt) {
    const struct {
        char letter;
        std::vector<std::uint8_t> operands;
        const char* text;
    } cases[] = {
        {'N', {100, 0}, "N 100"},     {'P', {254, 0}, "P 254"},     {'W', {3, 0}, "W 3"},
        {'A', {10}, "A 10"},          {'H', {1}, "H 1"},            {'G', {}, "G"},
        {'+', {}, "+"},               {'V', {'N'}, "VN"},           {'L', {5, 3}, "L 5,3"},
        {'I', {0xA0, 7}, "I 1XXXXX,7"}, {'I', {0x21, 0}, "I 100001,0"},
        {'U', {0xE0}, "U 0XXXXX"},    {'O', {0x20, 0x1F}, "O 100000"},
        {'O', {0x01, 0x01}, "O XXXXX?"}, {'E', {0, 17}, "E 0 17"},  {'R', {0}, "R 0"},
        {'N', {144}, "N 144"},        {'L', {5}, "L 5"},            {'x', {}, "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(card::commandText(c.letter, c.operands), c.text) << c.text;
    }
}

// Every pattern the encodings take reads back as the text it came from.
TEST(CommandText, PatternTextsReverseTheEncodings) {
    int inputs = 0;
    for (int n = 0; n < 729; ++n) {
        std::string text;
        for (int i = 0, rest = n; i < 6; ++i, rest /= 3) text += "01X"[rest % 3];
        EXPECT_EQ(card::outputPatternText(*card::encodeOutputPattern(text)), text);
        if (const std::optional<std::uint8_t> byte = card::encodeInputPattern(text)) {
            EXPECT_EQ(card::inputPatternText(*byte), text);
            ++inputs;
        }
    }
    // Exact (no X), some active (1 and X), some not active (0 and X, at least one 0).
    EXPECT_EQ(inputs, 64 + 63 + 62);
}

}  // namespace
