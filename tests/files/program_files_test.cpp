/*
 * Runs save and load from the file list through the name question to the final screen, on a
 * folder, keys and a clock that are test parts; the last test puts a directory on disk in the
 * folder's place. Answers are queued before the call, and a call left without one stops at the
 * question with ScriptEnded, so the list can be read off the screen. Short-lived texts are caught
 * while the clock idles, and notices that wait for a key through pressKeyWhenWaiting(). Failed
 * calls are checked for what they must leave alone: the old file, the store and the current line.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "files/program_files.h"
#include "files_fixture.h"
#include "platform/directory_folder.h"

namespace {

using files_test::Files;
using testing_support::ScriptEnded;

const std::string kAcclRecord = "\"ACCL\",\"10\",\"\",\"SLOW START\",\" 0\"\r\n";
const std::string kGoRecord = "\"GO\",\"\",\"\",\"\",\"\"\r\n";

std::string padded(const std::string& text, std::size_t width) {
    std::string out = text;
    out.resize(width, ' ');
    return out;
}

// While the console idles, notes when a row showed a text.
struct RowWatch {
    // -1 means not seen yet, since 0 is a possible time. A text that was not shown at all leaves
    // last - first at 0, which fails the tests for a second.
    double first = -1;
    double last = -1;
    int rowOne = -1;  // row 1 was blank while the text showed (1) or not (0)
};

void watchRow(Files& f, int row, std::string text, RowWatch& watch) {
    f.clock.setLongestJump(0.001);  // look at the screen every virtual millisecond
    // The function outlives this call, so it owns its copy of `text`, while `f` and `watch` are
    // references and have to live as long as the clock may idle.
    f.clock.onIdle([&f, row, text, &watch] {
        if (f.row(row, 1, static_cast<int>(text.size())) != text) return;
        if (watch.first < 0) watch.first = f.clock.elapsed();
        watch.last = f.clock.elapsed();
        watch.rowOne = f.trimmedRow(1).empty() ? 1 : 0;
    });
}

// Names are sorted without regard to case and NOTE.TXT is left out. Four fit on a row, so the
// fifth goes to row 4 and the free space to the row after it.
TEST(SaveProgram, FileListTextsRowsAndColours) {
    Files f;
    for (const char* name : {"e.tx6", "B.TX6", "a.tx6", "D.TX6", "C.TX6", "NOTE.TXT"}) f.folder.files[name] = kGoRecord;
    EXPECT_THROW(files::saveProgram(f.console), ScriptEnded);  // waiting at the name question

    EXPECT_EQ(f.trimmedRow(1), "THE FILES IN THE DIRECTORY ARE:");
    EXPECT_EQ(f.colours(1, 1), "4/0");
    EXPECT_EQ(f.trimmedRow(2), "");
    EXPECT_EQ(f.row(3), padded("a.tx6", 20) + padded("B.TX6", 20) + padded("C.TX6", 20) + padded("D.TX6", 20));
    EXPECT_EQ(f.trimmedRow(4), "e.tx6");
    EXPECT_EQ(f.trimmedRow(5), " 1457664 Bytes free");
    EXPECT_EQ(f.colours(3, 1), "2/0");
    EXPECT_EQ(f.colours(5, 2), "2/0");
    EXPECT_EQ(f.colours(10, 40), "15/1");  // the clear before the list
    EXPECT_EQ(f.trimmedRow(21), "PROGRAM SAVE:");
    EXPECT_EQ(f.colours(21, 1), "15/1");
    EXPECT_EQ(f.row(22, 1, 46), "PLEASE ENTER THE NAME OF THE PROGRAM TO SAVE? ");
    EXPECT_EQ(f.colours(22, 1), "15/1");
}

// An empty folder or a failed listing does not stop a save: the name is still asked for and the
// file written.
TEST(SaveProgram, WithoutFilesSaysSoAndGoesOn) {
    for (bool listingFails : {false, true}) {
        Files f;
        f.folder.failListing = listingFails;
        f.keys.answer("DEMO");
        files::saveProgram(f.console);
        EXPECT_EQ(f.folder.files.count("DEMO.TX6"), 1u) << listingFails;
    }
    Files f;
    EXPECT_THROW(files::saveProgram(f.console), ScriptEnded);
    EXPECT_EQ(f.trimmedRow(3), "no program files found");
    EXPECT_EQ(f.colours(3, 1), "2/0");
}

TEST(SaveProgram, WritesTheRecordsShowsSavedForASecondAndDrawsTheMainScreen) {
    Files f;
    f.setLine(1, "ACCL", "10", "", "SLOW START");
    f.st().Store.edit(1).cardAddress = " 0";
    f.setLine(2, "GO");
    f.setLine(4, "QUIT");  // after the gap: not saved
    RowWatch saved;
    // The blanks are part of the match: columns 1 to 43 have to hold SAVED and nothing else.
    watchRow(f, 20, "SAVED" + std::string(38, ' '), saved);
    f.keys.answer("DEMO");
    files::saveProgram(f.console);

    EXPECT_EQ(f.folder.files["DEMO.TX6"], kAcclRecord + kGoRecord);
    // The screen is looked at once a millisecond, so the first and last sightings can lie a little
    // less than the full second apart.
    EXPECT_GE(saved.last - saved.first, 0.99);
    EXPECT_TRUE(f.mainScreenShown());
    EXPECT_EQ(f.st().Store.at(1).command, "ACCL");  // the program stays
}

TEST(SaveProgram, TheEmptyProgramIsOneRecordOfEmptyFields) {
    Files f;
    f.keys.answer("EMPTY");
    files::saveProgram(f.console);
    EXPECT_EQ(f.folder.files["EMPTY.TX6"], "\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST(SaveProgram, AnEmptyNameWritesNothing) {
    Files f;
    // Blanks alone count as an empty name. The script holds no second answer, so the save has to
    // give up rather than ask again.
    f.keys.answer("   ");
    files::saveProgram(f.console);
    EXPECT_TRUE(f.folder.files.empty());
    EXPECT_TRUE(f.mainScreenShown());
}

TEST(SaveProgram, LongOrUnsafeNamesShowANoticeForASecondAndStartAgain) {
    // The length limit is 8: NINECHARS has 9 and EIGHTCHR just fits. "../EVIL" has 7, so its
    // characters rule it out, and the two names made of dots are refused though they hold no
    // separator.
    const struct {
        const char* name;
        const char* notice;
    } cases[] = {
        {"NINECHARS", "LIMIT THE NAME TO 8 OR LESS CHARACTERS"},
        {"../EVIL", "THE NAME MAY NOT HOLD PATHS OR CONTROL CHARACTERS"},
        {"A/B", "THE NAME MAY NOT HOLD PATHS OR CONTROL CHARACTERS"},
        {"A\\B", "THE NAME MAY NOT HOLD PATHS OR CONTROL CHARACTERS"},
        {"..", "THE NAME MAY NOT HOLD PATHS OR CONTROL CHARACTERS"},
        {".", "THE NAME MAY NOT HOLD PATHS OR CONTROL CHARACTERS"},
    };
    for (const auto& c : cases) {
        Files f;
        f.folder.files["OLD.TX6"] = kGoRecord;
        RowWatch notice;
        watchRow(f, 24, c.notice, notice);
        f.keys.answer(c.name);
        f.keys.answer("EIGHTCHR");  // asked again after the notice
        files::saveProgram(f.console);

        EXPECT_GE(notice.last - notice.first, 0.99) << c.name;
        EXPECT_EQ(notice.rowOne, 1) << c.name << ": the screen is cleared for the notice";
        EXPECT_EQ(f.folder.files.size(), 2u) << c.name;
        EXPECT_EQ(f.folder.files.count("EIGHTCHR.TX6"), 1u) << c.name;
        EXPECT_TRUE(f.mainScreenShown()) << c.name;
    }
    EXPECT_TRUE(files::isSafeProgramName("MY PROG"));
    // The length is given because a plain literal would end at the zero byte and test just "A".
    EXPECT_FALSE(files::isSafeProgramName(std::string("A\0B", 3)));
    EXPECT_FALSE(files::isSafeProgramName("A\x7f"));
}

TEST(SaveProgram, AFailedSaveKeepsTheOldFileAndSaysNotSaved) {
    const struct {
        bool diskFull;
        const char* comment2;  // a double quote cannot be written in the format
        const char* notice;
    } cases[] = {
        {true, "", "PROGRAM NOT SAVED: DISK FULL"},
        {false, "6\" STROKE, SLOW", "PROGRAM NOT SAVED: LINE 2 HOLDS A DOUBLE QUOTE"},
    };
    for (const auto& c : cases) {
        Files f;
        f.folder.files["DEMO.TX6"] = kGoRecord;
        f.folder.failWrites = c.diskFull;
        f.setLine(1, "ACCL", "10");
        f.setLine(2, "NUM", "5", "", c.comment2);
        f.pressKeyWhenWaiting();
        f.keys.answer("DEMO");
        files::saveProgram(f.console);

        ASSERT_TRUE(f.atWait) << c.notice;
        EXPECT_EQ(f.trimmed(f.atWait->rowText(20)), c.notice);
        EXPECT_EQ(f.trimmed(f.atWait->rowText(24)), "PRESS ANY KEY TO CONTINUE") << c.notice;
        // One file with its old bytes: neither part of the new program nor a second file is left
        // in the folder.
        EXPECT_EQ(f.folder.files.size(), 1u) << c.notice;
        EXPECT_EQ(f.folder.files["DEMO.TX6"], kGoRecord) << c.notice;
        EXPECT_EQ(f.st().Store.at(1).command, "ACCL") << c.notice;
        EXPECT_EQ(f.st().Store.at(2).comment, c.comment2) << c.notice;
        EXPECT_TRUE(f.mainScreenShown()) << c.notice;
    }
}

// With one name the list takes row 3 alone, so the free space moves up to row 4. The question
// stands on row 24 in 7/0, where a save asks on row 22 in 15/1.
TEST(LoadProgram, FileListAndQuestionTextsRowsAndColours) {
    Files f;
    f.folder.files["DEMO.TX6"] = kGoRecord;
    EXPECT_THROW(files::loadProgram(f.console), ScriptEnded);
    EXPECT_EQ(f.trimmedRow(1), "THE FILES IN THE CURRENT DIRECTORY ARE:");
    EXPECT_EQ(f.colours(1, 1), "4/0");
    EXPECT_EQ(f.trimmedRow(3), "DEMO.TX6");
    EXPECT_EQ(f.colours(3, 1), "2/0");
    EXPECT_EQ(f.trimmedRow(4), " 1457664 Bytes free");
    EXPECT_EQ(f.row(24, 1, 38), "PLEASE ENTER THE NAME OF THE PROGRAM? ");
    EXPECT_EQ(f.colours(24, 1), "7/0");
}

TEST(LoadProgram, ReplacesTheWholeProgramAndStartsAtLineOne) {
    Files f;
    for (int k = 1; k <= 5; ++k) f.setLine(k, "NUM", std::to_string(k));
    f.setLine(7, "WAIT", "1");
    f.st().CurrentLine = 4;
    f.st().ListingRow = 4;
    f.folder.files["DEMO.TX6"] = kAcclRecord + kGoRecord;
    f.keys.answer("demo");  // names match without regard to case
    files::loadProgram(f.console);

    EXPECT_EQ(f.st().Store.at(1), (console::ProgramLine{"ACCL", "10", "", "SLOW START", " 0"}));
    EXPECT_EQ(f.st().Store.at(2).command, "GO");
    // Slots 3 to 5 lie past the two lines of the file and slot 7 past a gap. A load empties them
    // all, where clearing the program leaves slots beyond a gap alone.
    for (int k : {3, 4, 5, 7}) EXPECT_EQ(f.st().Store.at(k), console::ProgramLine{}) << "line " << k;
    EXPECT_EQ(f.st().CurrentLine, 1);
    EXPECT_EQ(f.st().ListingRow, 1);
    EXPECT_TRUE(f.mainScreenShown());
}

TEST(LoadProgram, SaveThenLoadGivesTheSameProgram) {
    Files f;
    f.setLine(1, "LOOP", "1", "3", "BACK, AGAIN");
    f.setLine(2, "OUT", "1X0X1X");
    f.keys.answer("TRIP");
    files::saveProgram(f.console);
    console::ProgramStore before = f.st().Store;
    f.setLine(1, "GO");
    f.setLine(3, "QUIT");
    f.keys.answer("TRIP");
    files::loadProgram(f.console);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(f.st().Store.at(k), before.at(k)) << "line " << k;
}

TEST(LoadProgram, AnEmptyNameLeavesTheStore) {
    Files f;
    f.setLine(1, "GO");
    f.st().CurrentLine = 2;
    f.folder.files["DEMO.TX6"] = kAcclRecord;
    f.keys.answer("");
    files::loadProgram(f.console);
    EXPECT_EQ(f.st().Store.at(1).command, "GO");
    EXPECT_EQ(f.st().CurrentLine, 2);
    EXPECT_TRUE(f.mainScreenShown());
}

TEST(LoadProgram, FailuresShowTheNoticeAndKeepTheProgram) {
    std::string thousandAndOne;
    for (int k = 0; k <= console::kLastLine; ++k) thousandAndOne += kGoRecord;
    // The cases share one notice, but its colours tell how far the load got: 2/0, those of the
    // list, when no name was asked for, and 7/0, those of the question, after it.
    const struct {
        const char* name;
        bool listingFails;
        std::string file;   // DEMO.TX6, when not empty
        const char* answer;  // nullptr: no question is asked
        const char* colours;
        // An empty `file` by itself means that there is no DEMO.TX6; this flag puts one of 0 bytes
        // in the folder. The reader calls a file without records complete, yet the load refuses it
        // rather than empty the program.
        bool zeroBytes = false;  // DEMO.TX6 is there and empty
    } cases[] = {
        {"no program files", false, "", nullptr, "2/0"},
        {"listing fails", true, kGoRecord, nullptr, "2/0"},
        {"missing file", false, kGoRecord, "OTHER", "7/0"},
        {"short last record", false, kGoRecord + "\"NUM\",\"5\"\r\n", "DEMO", "7/0"},
        {"more records than the store", false, thousandAndOne, "DEMO", "7/0"},
        {"unsafe name", false, kGoRecord, "../DEMO", "7/0"},
        {"a file of 0 bytes", false, "", "DEMO", "7/0", true},
        {"no record before Ctrl-Z", false, "\x1a" + kGoRecord, "DEMO", "7/0"},
    };
    for (const auto& c : cases) {
        Files f;
        f.setLine(1, "WAIT", "2");
        f.setLine(2, "QUIT");
        f.st().CurrentLine = 3;
        f.st().ListingRow = 3;
        f.folder.failListing = c.listingFails;
        if (!c.file.empty() || c.zeroBytes) f.folder.files["DEMO.TX6"] = c.file;
        if (c.answer) f.keys.answer(c.answer);
        f.pressKeyWhenWaiting();
        files::loadProgram(f.console);

        ASSERT_TRUE(f.atWait) << c.name;
        const platform::Screen& notice = *f.atWait;
        EXPECT_EQ(notice.rowText(20, 20, 41), "NO PROGRAM FILES FOUND") << c.name;
        EXPECT_EQ(Files::colours(notice, 20, 20), c.colours) << c.name;
        EXPECT_EQ(f.trimmed(notice.rowText(21)), "TYPE ANY KEY TO CONTINUE") << c.name;
        EXPECT_EQ(Files::colours(notice, 21, 1), c.colours) << c.name;
        EXPECT_EQ(f.trimmed(notice.rowText(1)), "") << c.name << ": cleared for the notice";
        EXPECT_EQ(Files::colours(notice, 1, 1), c.colours) << c.name;

        EXPECT_EQ(f.st().Store.at(1), (console::ProgramLine{"WAIT", "2", "", "", ""})) << c.name;
        EXPECT_EQ(f.st().Store.at(2).command, "QUIT") << c.name;
        EXPECT_EQ(f.st().Store.at(3).command, "") << c.name;
        EXPECT_EQ(f.st().CurrentLine, 3) << c.name;
        EXPECT_EQ(f.st().ListingRow, 3) << c.name;
        EXPECT_TRUE(f.mainScreenShown()) << c.name;
    }
}

// A name too long for one field of the list takes the fields it needs, so a
// name the code page cannot show (it comes out long) is listed whole and can
// be typed as listed.
TEST(UnsavedProgram, IsTheProgramNoFileHolds) {
    Files f;
    // The result is the text a save would write, and is empty when there is nothing to keep.
    EXPECT_FALSE(files::unsavedProgram(f.st())) << "an empty program is never kept";
    f.setLine(1, "NUM", "5");
    EXPECT_EQ(files::unsavedProgram(f.st()), "\"NUM\",\"5\",\"\",\"\",\"\"\r\n");
    f.keys.answer("FIVE");
    files::saveProgram(f.console);
    EXPECT_FALSE(files::unsavedProgram(f.st())) << "saved";
    f.setLine(2, "GO");
    EXPECT_TRUE(files::unsavedProgram(f.st())) << "changed since the save";
    f.keys.answer("FIVE");
    files::loadProgram(f.console);
    EXPECT_FALSE(files::unsavedProgram(f.st())) << "loaded";
    f.setLine(1, "NUM", "6");
    f.folder.files["BAD.TX6"] = "\"NUM\"";
    f.keys.answer("BAD");
    f.pressKeyWhenWaiting();
    files::loadProgram(f.console);
    EXPECT_TRUE(files::unsavedProgram(f.st())) << "a failed load keeps the program, unsaved";
}

TEST(LoadProgram, LongNamesAreListedWholeAndLoadAsListed) {
    Files f;
    // "{" sorts after the letters, so this name is listed last, and its 22 characters take two
    // fields of 20.
    const std::string longName = "{65E5}{672C}{8A9E}.TX6";  // 22 characters
    for (const std::string& name : {std::string("A.TX6"), std::string("B.TX6"), std::string("C.TX6"), longName,
                                    std::string("E.TX6")}) {
        f.folder.files[name] = kGoRecord;
    }
    // Gives this file alone the ACCL record, so the loaded command shows which file was read.
    f.folder.files[longName] = kAcclRecord;
    // 18 characters without the ending: the limit of 8 for names to save does not hold for
    // loading.
    f.keys.answer("{65E5}{672C}{8A9E}");
    files::loadProgram(f.console);
    EXPECT_EQ(f.st().Store.at(1).command, "ACCL");

    // The first console is back at the main screen, so a second one with the same files is stopped
    // at the question to read the list.
    Files shown;
    shown.folder.files = f.folder.files;
    EXPECT_THROW(files::loadProgram(shown.console), ScriptEnded);  // waiting at the name question
    EXPECT_EQ(shown.row(3), padded("A.TX6", 20) + padded("B.TX6", 20) + padded("C.TX6", 20) + padded("E.TX6", 20));
    EXPECT_EQ(shown.row(4), padded(longName, 40) + std::string(40, ' '));

    // Fourteen rows at most, whatever the names' lengths.
    Files many;
    many.folder.files[longName] = kGoRecord;
    // N10 to N65 fill rows 3 to 16, 14 rows of four, so the long name, sorted last, is the one not
    // shown.
    for (int k = 0; k < 56; ++k) many.folder.files["N" + std::to_string(10 + k) + ".TX6"] = kGoRecord;
    EXPECT_THROW(files::loadProgram(many.console), ScriptEnded);
    EXPECT_EQ(many.row(16), padded("N62.TX6", 20) + padded("N63.TX6", 20) + padded("N64.TX6", 20) + padded("N65.TX6", 20));
    EXPECT_EQ(many.trimmedRow(17), " 1457664 Bytes free  (1 MORE NOT SHOWN)");
}

// The console on the real folder: a name in another case finds the file, and
// a name that is not a readable file gives the notice, not a hang or a fault.
TEST(LoadProgram, FromADirectoryOnDisk) {
    std::string dir = ::testing::TempDir() + "/indexcon-load-XXXXXX";
    // mkdtemp() replaces the six X in place, so `dir` holds the name of the new directory
    // afterwards.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    // The stream is a temporary and closes at the end of the statement, so the record is written
    // out before a load reads it.
    std::ofstream(dir + "/Good.tx6", std::ios::binary) << kAcclRecord;
    ASSERT_EQ(::mkdir((dir + "/DIR.TX6").c_str(), 0755), 0);
    // Opening a FIFO to read normally blocks until something opens it to write, so a load that did
    // so here would hang the test.
    ASSERT_EQ(::mkfifo((dir + "/PIPE.TX6").c_str(), 0644), 0);

    const struct {
        const char* answer;
        bool loads;
    } cases[] = {{"GOOD", true}, {"dir", false}, {"pipe", false}, {"missing", false}};
    for (const auto& c : cases) {
        Files f;
        platform::DirectoryFolder folder(dir);
        // Shares the fixture's screen, keys and clock, so the script and pressKeyWhenWaiting() of
        // `f` serve this console too; just the folder differs.
        console::Console onDisk({f.screen, f.keys, f.clock, f.ports, f.printer, folder});
        onDisk.state.Store.edit(1).command = "QUIT";
        f.keys.answer(c.answer);
        f.pressKeyWhenWaiting();
        files::loadProgram(onDisk);
        EXPECT_EQ(onDisk.state.Store.at(1).command, c.loads ? "ACCL" : "QUIT") << c.answer;
        EXPECT_EQ(f.atWait.has_value(), !c.loads) << c.answer;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
