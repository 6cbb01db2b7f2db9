/*
 * Checks the text form of a program in both directions: the writer turns a store into records of
 * five quoted fields, and the reader turns bytes back into lines with an outcome. The writer is
 * held to exact bytes and the reader to a table of inputs, since the reader also accepts forms the
 * writer does not produce, such as bare fields and lone LF. Two rules run through the cases: an
 * empty command ends the program being written, and a file that breaks off still hands back the
 * whole records before the break.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/program_file_format.h"

namespace {

using console::ProgramLine;
using console::ProgramStore;
using files::ReadOutcome;
using files::readProgramFile;
using files::writeProgramFile;

// Takes the fields in the order a record holds them, so trailing ones can be left out; the card
// address comes last, after the comment.
ProgramLine line(std::string command, std::string p1 = {}, std::string p2 = {},
                 std::string comment = {}, std::string address = {}) {
    return {std::move(command), std::move(p1), std::move(p2), std::move(comment), std::move(address)};
}

std::string bytesOf(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

TEST(ProgramFileWriter, RecordsAreByteExact) {
    ProgramStore store;
    store.edit(1) = line("ACCL", "10", "", "SLOW START", " 0");
    std::string expected = bytesOf({0x22, 0x41, 0x43, 0x43, 0x4C, 0x22, 0x2C, 0x22, 0x31, 0x30, 0x22, 0x2C,
                                    0x22, 0x22, 0x2C, 0x22, 0x53, 0x4C, 0x4F, 0x57, 0x20, 0x53, 0x54, 0x41,
                                    0x52, 0x54, 0x22, 0x2C, 0x22, 0x20, 0x30, 0x22, 0x0D, 0x0A});
    // The quoted fields take 6, 4, 2, 12 and 4 bytes; 4 commas and CR LF make it 34. The count
    // catches a slip in the table above before the writer is blamed.
    ASSERT_EQ(expected.size(), 34u);
    EXPECT_EQ(writeProgramFile(store), expected);

    EXPECT_EQ(writeProgramFile(ProgramStore{}), "\"\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(writeProgramFile(ProgramStore{}).size(), 16u);

    // A program of no lines is that one record even when slots behind its
    // empty line 1 still hold text: they are not part of the program.
    ProgramStore hidden;
    hidden.edit(1) = line("", "left", "", "over");
    hidden.edit(2) = line("GO");
    EXPECT_EQ(writeProgramFile(hidden), "\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST(ProgramFileWriter, StopsAtTheFirstEmptyCommandAndKeepsCommasInFields) {
    ProgramStore store;
    store.edit(1) = line("LOOP", "1", "3", "BACK, AGAIN", " 12");
    store.edit(2) = line("GO");
    store.edit(4) = line("QUIT");  // after the gap: not part of the program
    EXPECT_EQ(writeProgramFile(store),
              "\"LOOP\",\"1\",\"3\",\"BACK, AGAIN\",\" 12\"\r\n"
              "\"GO\",\"\",\"\",\"\",\"\"\r\n");
}

// 0 means that no quote was found, and cannot be mistaken for a line because lines count from 1. A
// quote inside a field would end it early on reading, so the format cannot hold one.
TEST(ProgramFileWriter, FindsTheFirstProgramLineHoldingADoubleQuote) {
    ProgramStore store;
    store.edit(1) = line("GO");
    store.edit(2) = line("NUM", "5", "", "", "");
    store.edit(4) = line("NUM", "\"5\"");  // after the gap: never written
    EXPECT_EQ(files::firstLineWithQuote(store), 0);
    store.edit(2).comment = "6\" STROKE";
    EXPECT_EQ(files::firstLineWithQuote(store), 2);
}

// No empty command follows the last line here, so the writer has to stop at the end of the store
// itself.
TEST(ProgramFileWriter, AFullStoreIsWrittenWhole) {
    ProgramStore store;
    for (int k = 1; k <= console::kLastLine; ++k) store.edit(k) = line("GO");
    files::ReadResult back = readProgramFile(writeProgramFile(store));
    EXPECT_EQ(back.outcome, ReadOutcome::Complete);
    EXPECT_EQ(back.lines.size(), static_cast<std::size_t>(console::kLastLine));
}

TEST(ProgramFileReader, RoundTripGivesTheLinesBack) {
    ProgramStore store;
    store.edit(1) = line("ACCL", "10", "", "SLOW START", " 0");
    store.edit(2) = line("INPT", "1X0X1X", "7", "WAIT, THEN GO", " 3");
    store.edit(3) = line("POS", " -200 ", "", "  padded  ", "");
    files::ReadResult back = readProgramFile(writeProgramFile(store));
    EXPECT_EQ(back.outcome, ReadOutcome::Complete);
    ASSERT_EQ(back.lines.size(), 3u);
    // The reader's vector counts from 0 and the store from 1. Blanks inside the quotes have to
    // survive the trip, as in " 3" and "  padded  ".
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(back.lines[k - 1], store.at(k)) << "line " << k;
}

TEST(ProgramFileReader, ReadingRules) {
    // A comma and a line end both separate fields, and the fifth field completes a record. A blank
    // line after the last record therefore starts another one, and the file ends inside it. An
    // empty file gives no lines, whereas the empty program gives one blank line, so the two can be
    // told apart by the count.
    const struct {
        const char* name;
        std::string bytes;
        ReadOutcome outcome;
        std::vector<ProgramLine> lines;
    } cases[] = {
        {"empty file", "", ReadOutcome::Complete, {}},
        {"the empty program", "\"\",\"\",\"\",\"\",\"\"\r\n", ReadOutcome::Complete, {line("")}},
        {"unquoted fields lose blanks around them", "  ACCL , 10 ,,SLOW START   , 0\r\n",
         ReadOutcome::Complete, {line("ACCL", "10", "", "SLOW START", "0")}},
        {"blanks before a quote and after its closing quote", "  \"GO\"  ,\t\"\" ,\"\",\"\",\"\"\r\n",
         ReadOutcome::Complete, {line("GO")}},
        {"text after a closing quote is dropped", "\"GO\"xyz,\"\",\"\",\"\",\"\"\r\n",
         ReadOutcome::Complete, {line("GO")}},
        {"fields across line ends of every kind", "\"NUM\"\r\n\"400\"\n\"\"\r\"A, B\"\r\n\" 9\"\r\n",
         ReadOutcome::Complete, {line("NUM", "400", "", "A, B", " 9")}},
        {"records ended by lone LF", "\"GO\",\"\",\"\",\"\",\"\"\n\"QUIT\",\"\",\"\",\"\",\"\"\n",
         ReadOutcome::Complete, {line("GO"), line("QUIT")}},
        {"last record without a line end", "\"GO\",\"\",\"\",\"\",\"x\"", ReadOutcome::Complete,
         {line("GO", "", "", "", "x")}},
        {"Ctrl-Z ends the file", "\"GO\",\"\",\"\",\"\",\"\"\r\n\x1a\"JUNK\",\"\"", ReadOutcome::Complete,
         {line("GO")}},
        {"Ctrl-Z inside a record", "\"GO\",\"\",\x1a\"\",\"\",\"\"\r\n", ReadOutcome::EndsInsideRecord, {}},
        {"short last record keeps the whole ones read",
         "\"GO\",\"\",\"\",\"\",\"\"\r\n\"NUM\",\"5\"\r\n", ReadOutcome::EndsInsideRecord, {line("GO")}},
        {"a trailing blank line starts a record", "\"GO\",\"\",\"\",\"\",\"\"\r\n\r\n",
         ReadOutcome::EndsInsideRecord, {line("GO")}},
        {"a quote that never closes", "\"GO\",\"\",\"\",\"\",\"never closed\r\n",
         ReadOutcome::EndsInsideRecord, {}},
    };
    for (const auto& c : cases) {
        files::ReadResult got = readProgramFile(c.bytes);
        EXPECT_EQ(got.outcome, c.outcome) << c.name;
        // Compared for failed outcomes too, because the lines read before the break are part of
        // the result.
        EXPECT_EQ(got.lines, c.lines) << c.name;
    }
}

TEST(ProgramFileReader, MoreRecordsThanTheStoreHoldsAreRefused) {
    std::string record = "\"GO\",\"\",\"\",\"\",\"\"\r\n";
    std::string full;
    for (int k = 0; k < console::kLastLine; ++k) full += record;
    EXPECT_EQ(readProgramFile(full).outcome, ReadOutcome::Complete);
    // The limit is exact: kLastLine records pass, and one more is refused rather than cut off.
    EXPECT_EQ(readProgramFile(full + record).outcome, ReadOutcome::TooManyRecords);
}

}  // namespace
