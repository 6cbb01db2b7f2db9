// What only the Windows backends do: device names are no program files,
// port instructions that Windows refuses neither crash nor reach a port,
// and no printer is reported as such.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <random>

#include "platform/win32/direct_ports.h"
#include "platform/directory_folder.h"
#include "platform/win32/spool_printer.h"

namespace {

namespace fs = std::filesystem;

// Declared first in its test, so it is destroyed last, after the folder object that works on its
// path.
struct TempDir {
    TempDir() {
        std::random_device entropy;
        path = fs::temp_directory_path() / ("indexcon-win32-" + std::to_string(entropy()));
        fs::create_directory(path);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

TEST(Win32Folder, DeviceNamesAreNeitherReadNorWritten) {
    TempDir dir;
    platform::DirectoryFolder folder(dir.path.string());
    // Windows can take a reserved name for the device whatever its case and even with an
    // extension, so NUL.TX6 may mean NUL.
    for (const char* name : {"NUL.TX6", "con.TX6", "COM1.TX6", "LPT1.TX6", "AUX.TX6"}) {
        EXPECT_FALSE(folder.read(name)) << name;
    }
    // Besides devices, these are names that Windows would not store as typed: a colon addresses a
    // stream inside X.TX6, a trailing dot is dropped, and an asterisk is a wildcard.
    for (const char* name : {"NUL.TX6", "CON.TX6", "X.TX6:stream", "X.TX6.", "A*.TX6"}) {
        std::string reason;
        EXPECT_FALSE(folder.replace(name, "bytes", reason)) << name;
        EXPECT_FALSE(reason.empty()) << name;
    }
    // Catches a refused name that still left a file behind under another name, such as X.TX6 for
    // X.TX6:stream.
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(Win32Ports, ARefusedPortReadsAsAnEmptyBusAndTheProbeSaysWhatAllowsIt) {
    platform::DirectPorts ports;
    const std::uint8_t value = ports.in8(0x300);
    // Whether ports are refused is known only after an access has been tried, so the read comes
    // before the skip.
    if (!ports.lastRefused()) GTEST_SKIP() << "this Windows lets programs run port instructions";
    EXPECT_EQ(value, 0xFF);
    ports.out8(0x301, 0x06);  // refused too, and the program goes on
    EXPECT_TRUE(ports.lastRefused());
    EXPECT_EQ(ports.in8(0x307), 0xFF);

    std::string error;
    EXPECT_EQ(platform::openDirectPorts(0x300, error), nullptr);
    // The message names the whole range of eight ports, from the base 0x300 to 0x300 + 7 = 0x307.
    EXPECT_NE(error.find("0x300-0x307"), std::string::npos) << error;
    EXPECT_NE(error.find("port access driver"), std::string::npos) << error;
}

TEST(Win32Printer, ANamedPrinterThatDoesNotExistIsReported) {
    platform::SpoolPrinter printer("indexcon test printer that is not there");
    std::string reason;
    EXPECT_FALSE(printer.printJob({"indexcon", "listing\f"}, reason));
    EXPECT_FALSE(reason.empty());
    // The reason must also stay short, at most 60 bytes.
    EXPECT_LE(reason.size(), 60u);
}

}  // namespace
