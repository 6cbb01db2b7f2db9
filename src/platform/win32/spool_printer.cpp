/*
 * Hands one printout to the Windows print spooler as a single raw document. printJob settles the
 * printer's name, opens it for that call only, then runs the spooler's sequence: start document,
 * start page, write, end page, end document. On success `reason` is left as it was.
 */
#include "platform/win32/spool_printer.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>

#include "platform/win32/win32_text.h"

namespace platform {

namespace {

using win32::errorText;
using win32::toWide;

constexpr std::size_t kReasonLength = 60;

std::string shortReason(unsigned long code) { return errorText(code).substr(0, kReasonLength); }

// The default printer's name; empty when there is none.
std::wstring defaultPrinter() {
    // The first call has no buffer and only reports the length needed, terminating null included;
    // 0 means there is no name to fetch.
    DWORD length = 0;
    GetDefaultPrinterW(nullptr, &length);
    if (length == 0) return {};
    std::wstring name(length, L'\0');
    if (!GetDefaultPrinterW(name.data(), &length)) return {};
    // Drops the terminating null the API counts: "LPT1" reports 5 and is cut to 4.
    name.resize(std::min<std::size_t>(name.size(), length > 0 ? length - 1 : 0));
    return name;
}

// An open printer, closed when done.
class OpenPrinter {
public:
    explicit OpenPrinter(std::wstring& name) {
        if (!OpenPrinterW(name.data(), &printer_, nullptr)) printer_ = nullptr;
    }
    ~OpenPrinter() {
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    // A copy would close the same handle a second time.
    OpenPrinter(const OpenPrinter&) = delete;
    OpenPrinter& operator=(const OpenPrinter&) = delete;
    HANDLE get() const { return printer_; }

private:
    HANDLE printer_ = nullptr;
};

}  // namespace

SpoolPrinter::SpoolPrinter(std::string printerName) : printerName_(std::move(printerName)) {}

bool SpoolPrinter::printJob(const PrintJob& printout, std::string& reason) {
    std::string_view bytes = printout.bytes;
    std::wstring name = printerName_.empty() ? defaultPrinter() : toWide(printerName_);
    if (name.empty()) {
        reason = "no default printer";
        return false;
    }
    OpenPrinter printer(name);
    if (printer.get() == nullptr) {
        reason = shortReason(GetLastError());
        return false;
    }
    // RAW: the bytes go to the printer as they are, form feed included.
    std::wstring document = toWide(printout.title);
    wchar_t dataType[] = L"RAW";
    DOC_INFO_1W job{document.data(), nullptr, dataType};
    if (StartDocPrinterW(printer.get(), 1, reinterpret_cast<LPBYTE>(&job)) == 0) {
        reason = shortReason(GetLastError());
        return false;
    }
    bool ok = StartPagePrinter(printer.get()) != FALSE;
    while (ok && !bytes.empty()) {
        // At most 65536 bytes a call: 150000 bytes go as 65536, 65536 and 18928 when each write is
        // taken whole.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
        DWORD written = 0;
        // A write that takes nothing counts as failed, or the loop would never end.
        ok = WritePrinter(printer.get(), const_cast<char*>(bytes.data()), chunk, &written) &&
             written > 0;
        if (ok) bytes.remove_prefix(written);
    }
    if (!ok) {
        // Read before AbortPrinter, which may change the last error.
        const DWORD error = GetLastError();
        // Half a listing is not printed: the spooled part is thrown away.
        AbortPrinter(printer.get());
        reason = error != 0 ? shortReason(error) : "the spooler did not take the whole job";
        return false;
    }
    EndPagePrinter(printer.get());
    if (!EndDocPrinter(printer.get())) {
        reason = shortReason(GetLastError());
        return false;
    }
    // The spooler has the whole job; nothing here waits for the paper.
    return true;
}

}  // namespace platform
