/*
 * Converts text between UTF-8 and UTF-16 for the Windows API and builds error messages, random
 * digits and the argument list. It also puts a console-writing buffer behind std::cout and
 * std::cerr: their bytes gather in ConsoleBuffer, pass through toWide and leave through
 * WriteConsoleW. Utf8ConsoleOutput installs these buffers and must put the old ones back before
 * its own are destroyed.
 */
#include "platform/win32/win32_text.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <random>
#include <cstring>
#include <iostream>

namespace platform::win32 {

std::wstring toWide(std::string_view utf8) {
    // The API treats a size of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // Measures first, converts second. The size is passed explicitly, so the input needs no
    // terminating null and none is counted; a failed measurement gives an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    }
    return text;
}

std::string errorText(unsigned long code) {
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
    // arguments are passed for them.
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text;
    if (length > 0 && message != nullptr) text = toUtf8(std::wstring_view(message, length));
    if (message != nullptr) LocalFree(message);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

// Random hexadecimal digits for a name nobody can guess.
std::string randomDigits() {
    std::random_device entropy;
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Two 32-bit draws fill the 64 bits; the counter and the shifted process id are mixed in by
    // exclusive or.
    unsigned long long mix = (static_cast<unsigned long long>(entropy()) << 32 | entropy()) ^
                             static_cast<unsigned long long>(counter.QuadPart) ^
                             static_cast<unsigned long long>(GetCurrentProcessId()) << 20;
    constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    // Lowest four bits first: a value ending in hexadecimal 3a starts the text with "a3". Sixteen
    // digits use up all 64 bits.
    for (int i = 0; i < 16; ++i, mix >>= 4) digits += kHex[mix & 0xF];
    return digits;
}

std::vector<std::string> utf8Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // A failure looks to the caller like a command line without arguments.
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(toUtf8(wide[i]));
    // The array and its strings are one block, released by a single call.
    LocalFree(wide);
    return arguments;
}

namespace {

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    // The mode can be read only from a console handle, so a file, a pipe or a missing handle gives
    // false.
    return GetConsoleMode(handle, &mode) != 0;
}

// How many of the `size` bytes at `text` end on a whole UTF-8 character: a
// character cut at the end of a buffer waits for the rest of its bytes.
std::size_t wholeCharacters(const char* text, std::size_t size) {
    std::size_t start = size;
    // Back over at most three continuation bytes to the lead byte.
    while (start > 0 && size - start < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return size;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Example: "A" followed by E6 97 has size 3 and the lead byte at index 1. E6 announces three
    // bytes but two are there, so 1 is returned and only "A" goes out.
    return size - (start - 1) < length ? start - 1 : size;
}

// A stream buffer that shows UTF-8 on a console with WriteConsoleW.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }
    // No more bytes can follow, so an unfinished character is sent as it stands.
    ~ConsoleBuffer() override { writeOut(true); }

protected:
    int_type overflow(int_type ch) override {
        // At most three bytes of a cut character stay behind, so there is room for `ch`
        // afterwards.
        if (!writeOut(false)) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    // A flush in the middle of a character still succeeds; its bytes wait for the rest.
    int sync() override { return writeOut(false) ? 0 : -1; }

private:
    // Shows the whole characters buffered and keeps the bytes of one cut at
    // the end, until they are whole or `all` bytes are to go.
    bool writeOut(bool all) {
        const auto used = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t whole = all ? used : wholeCharacters(buffer_, used);
        const std::wstring wide = toWide(std::string_view(buffer_, whole));
        bool ok = true;
        for (std::size_t at = 0; ok && at < wide.size();) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
            // The console may take less than offered, so `at` moves by what was written; a write
            // of nothing ends the loop as a failure.
            ok = WriteConsoleW(console_, wide.data() + at, chunk, &written, nullptr) != 0 && written > 0;
            at += written;
        }
        // Moves the kept bytes to the front; setp resets the write position, so pbump must step
        // over them again. This happens after a failed write too.
        std::memmove(buffer_, buffer_ + whole, used - whole);
        setp(buffer_, buffer_ + sizeof buffer_);
        pbump(static_cast<int>(used - whole));
        return ok;
    }

    HANDLE console_;
    char buffer_[4096];
};

void redirect(std::ostream& stream, DWORD which, std::unique_ptr<std::streambuf>& console,
              std::ostream*& redirected, std::streambuf*& previous) {
    HANDLE handle = GetStdHandle(which);
    if (!isConsole(handle)) return;
    // What the old buffer still holds must come out before anything written through the new one.
    stream.flush();
    console = std::make_unique<ConsoleBuffer>(handle);
    previous = stream.rdbuf(console.get());
    redirected = &stream;
}

}  // namespace

Utf8ConsoleOutput::Utf8ConsoleOutput() {
    redirect(std::cout, STD_OUTPUT_HANDLE, output_.console, output_.stream, output_.previous);
    redirect(std::cerr, STD_ERROR_HANDLE, errors_.console, errors_.stream, errors_.previous);
}

Utf8ConsoleOutput::~Utf8ConsoleOutput() {
    // A stream that was not redirected has a null pointer here. The others get their old buffer
    // back before the members, and with them the console buffers, are destroyed; otherwise the
    // stream would point at a dead buffer.
    for (Redirect* r : {&output_, &errors_}) {
        if (r->stream == nullptr) continue;
        r->stream->flush();
        r->stream->rdbuf(r->previous);
    }
}

}  // namespace platform::win32
