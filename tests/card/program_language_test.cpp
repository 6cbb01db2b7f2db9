/*
 * Checks how six-character texts of 1, 0 and X are encoded as input bytes and output words, and
 * what those do to a set of inputs or outputs. Tables pair a text with its expected code, or with
 * no value where the encoder must refuse it. The matching test passes the encoder's own result on
 * to inputPatternMatches, while the last checks apply ready-made output words.
 */
#include "card/program_language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

struct InputCase {
    std::string_view text;
    // No value means the text must be refused. The loop asks whether a value is present, so the
    // 0x00 expected for 000000 still counts as an encoding.
    std::optional<int> byte;
};

TEST(InputPattern, EncodesEachFormAndRefusesWhatNoFormHolds) {
    // The top two bits tell the forms apart: an exact state stays below 0x40, 0x80 carries a mask
    // of inputs that must be on, and 0xC0 a mask of those that must be off. XX1X11 names bits 3, 1
    // and 0, so 0x80 + 0x0B gives 0x8B.
    const InputCase cases[] = {
        {"000000", 0x00},
        {"111111", 0x3F},
        {"100001", 0x21},   // exact: first character is I6 (bit 5)
        {"010000", 0x10},
        {"XXXXXX", 0x80},   // no condition at all
        {"1XXXXX", 0xA0},   // I6 must be active
        {"XX1X11", 0x8B},
        {"0XXXXX", 0xE0},   // I6 must not be active
        {"X0XX00", 0xD3},
        {"10001X", std::nullopt},  // "0", "1" and "X" together
        {"xxxxxx", std::nullopt},  // lower case is not a don't-care
        {"1111", std::nullopt},
        {"1111111", std::nullopt},
        {"", std::nullopt},
        {"12XXXX", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto encoded = card::encodeInputPattern(c.text);
        if (c.byte) {
            ASSERT_TRUE(encoded.has_value()) << c.text;
            EXPECT_EQ(*encoded, *c.byte) << c.text;
        } else {
            EXPECT_FALSE(encoded.has_value()) << c.text;
        }
    }
}

TEST(InputPattern, MatchesTheInputsThePatternNames) {
    struct MatchCase {
        std::string_view text;
        std::uint8_t inputsOn;  // bit n-1 = input n active
        bool matches;
    };
    // An exact pattern fails on one extra input, as 0x23 does against 0x21. The mask forms ignore
    // the X places, but a single named input in the wrong state is enough to fail.
    const MatchCase cases[] = {
        {"100001", 0x21, true},  {"100001", 0x23, false}, {"100001", 0x20, false},
        {"000000", 0x00, true},  {"000000", 0x01, false},
        {"XXXXXX", 0x00, true},  {"XXXXXX", 0x3F, true},
        {"1XXXX1", 0x21, true},  {"1XXXX1", 0x3F, true},  {"1XXXX1", 0x20, false},
        {"0XXXX0", 0x1E, true},  {"0XXXX0", 0x00, true},  {"0XXXX0", 0x01, false},
        {"0XXXX0", 0x20, false},
    };
    for (const auto& c : cases) {
        const auto pattern = card::encodeInputPattern(c.text);
        ASSERT_TRUE(pattern.has_value()) << c.text;
        EXPECT_EQ(card::inputPatternMatches(*pattern, c.inputsOn), c.matches)
            << c.text << " with inputs " << int(c.inputsOn);
    }
}

TEST(OutputPattern, EncodesOnAndOffMasksAndApplies) {
    struct OutputCase {
        std::string_view text;
        std::optional<int> value;
    };
    // The high byte holds the outputs to switch off and the low byte those to switch on. 1X0XX1
    // switches off 0x08 and on 0x21, giving 0x0821; applied to 0x0C it leaves 0x04, then adds 0x21
    // for 0x25.
    const OutputCase cases[] = {
        {"100000", 0x1F20},
        {"000001", 0x3E01},
        {"111111", 0x003F},
        {"000000", 0x3F00},
        {"XXXXXX", 0x0000},
        {"1X0XX1", 0x0821},
        {"1x0xx1", std::nullopt},
        {"10000", std::nullopt},
        {"1000002", std::nullopt},
        {"1 0000", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto encoded = card::encodeOutputPattern(c.text);
        if (c.value) {
            ASSERT_TRUE(encoded.has_value()) << c.text;
            EXPECT_EQ(*encoded, *c.value) << c.text;
        } else {
            EXPECT_FALSE(encoded.has_value()) << c.text;
        }
    }
    // "X" leaves an output as it is; "1" and "0" switch it.
    EXPECT_EQ(card::applyOutputPattern(0x0C, 0x0821), 0x25);
    EXPECT_EQ(card::applyOutputPattern(0x3F, 0x3F00), 0x00);
    EXPECT_EQ(card::applyOutputPattern(0x15, 0x0000), 0x15);
}

}  // namespace
