// The byte streams of Windows: anonymous pipes (to a child program started
// with CreateProcessW, or this program's standard input and output).
// Anonymous pipes cannot be waited on or read with a time limit, so each
// pipe read is a thread of its own that fills a bounded buffer and signals
// an event while the buffer holds bytes or the pipe has ended: a read takes
// from the buffer without blocking, a wait is a wait on the event.
//
// Writes go straight to the pipe. The protocol sends one line at a time and
// waits for its reply, so a pipe (a buffer of 64 KiB) never holds more than
// one unread line and a write never waits for the far end.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/byte_stream.h"
#include "platform/win32/command_line.h"
#include "platform/win32/win32_text.h"

namespace platform {

namespace {

// What a reader holds before it stops taking from its pipe.
constexpr std::size_t kReaderBuffer = 16 * 1024;
constexpr DWORD kPipeSize = 64 * 1024;

DWORD milliseconds(double seconds) {
    if (seconds <= 0) return 0;
    if (seconds > 86400.0) return INFINITE;
    return static_cast<DWORD>(std::ceil(seconds * 1000.0));
}

// The state a reader's thread shares with its owner; the last of the two
// to let go frees it (a thread blocked in ReadFile outlives its owner until
// the pipe ends).
struct ReaderState {
    CRITICAL_SECTION lock;
    HANDLE pipe;
    HANDLE filled;  // manual reset: set while bytes wait or the pipe has ended
    HANDLE room;    // auto reset: set when the owner takes bytes
    std::string buffer;
    bool ended = false;
    bool abandoned = false;
    DWORD error = 0;
    LONG holders = 2;

    explicit ReaderState(HANDLE readEnd)
        : pipe(readEnd),
          filled(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          room(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        InitializeCriticalSection(&lock);
    }
    ~ReaderState() {
        DeleteCriticalSection(&lock);
        CloseHandle(pipe);
        CloseHandle(filled);
        CloseHandle(room);
    }
    void letGo() {
        if (InterlockedDecrement(&holders) == 0) delete this;
    }
};

DWORD WINAPI readPipe(void* parameter) {
    auto* state = static_cast<ReaderState*>(parameter);
    char bytes[4096];
    for (;;) {
        EnterCriticalSection(&state->lock);
        const bool full = state->buffer.size() >= kReaderBuffer;
        const bool abandoned = state->abandoned;
        LeaveCriticalSection(&state->lock);
        if (abandoned) break;
        if (full) {
            WaitForSingleObject(state->room, INFINITE);
            continue;
        }
        DWORD got = 0;
        const BOOL read = ReadFile(state->pipe, bytes, sizeof bytes, &got, nullptr);
        const DWORD error = read ? 0 : GetLastError();
        if (read && got == 0) continue;  // a write of no bytes at the far end
        EnterCriticalSection(&state->lock);
        if (read) {
            state->buffer.append(bytes, got);
        } else {
            state->ended = true;
            if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) state->error = error;
        }
        SetEvent(state->filled);
        LeaveCriticalSection(&state->lock);
        if (!read) break;
    }
    state->letGo();
    return 0;
}

// One pipe read by a thread of its own.
class PipeReader {
public:
    explicit PipeReader(HANDLE readEnd) : state_(new ReaderState(readEnd)) {
        HANDLE thread = CreateThread(nullptr, 0, readPipe, state_, 0, nullptr);
        if (thread == nullptr) {
            state_->ended = true;
            state_->error = GetLastError();
            SetEvent(state_->filled);
            state_->letGo();  // the thread's hold
        } else {
            CloseHandle(thread);
        }
    }
    ~PipeReader() {
        EnterCriticalSection(&state_->lock);
        state_->abandoned = true;
        LeaveCriticalSection(&state_->lock);
        SetEvent(state_->room);
        state_->letGo();
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    StreamResult take(char* into, std::size_t size) {
        StreamResult result;
        EnterCriticalSection(&state_->lock);
        const std::size_t count = std::min(size, state_->buffer.size());
        std::memcpy(into, state_->buffer.data(), count);
        state_->buffer.erase(0, count);
        result.count = count;
        if (count == 0 && state_->ended) {
            if (state_->error != 0) {
                result.error = win32::errorText(state_->error);
            } else {
                result.closed = true;
            }
        }
        if (state_->buffer.empty() && !state_->ended) ResetEvent(state_->filled);
        LeaveCriticalSection(&state_->lock);
        if (count > 0) SetEvent(state_->room);
        return result;
    }
    std::string takeAll() {
        EnterCriticalSection(&state_->lock);
        std::string all;
        all.swap(state_->buffer);
        if (!state_->ended) ResetEvent(state_->filled);
        LeaveCriticalSection(&state_->lock);
        SetEvent(state_->room);
        return all;
    }
    HANDLE filled() const { return state_->filled; }
    // Waits at most `ms` milliseconds for the pipe to end (all its bytes
    // taken in by the thread).
    void awaitEnd(DWORD ms) {
        for (DWORD waited = 0;; waited += 10) {
            EnterCriticalSection(&state_->lock);
            const bool ended = state_->ended;
            LeaveCriticalSection(&state_->lock);
            if (ended || waited >= ms) return;
            Sleep(10);
        }
    }

private:
    ReaderState* state_;
};

class PipeStream final : public ByteStream {
public:
    // Reads `readEnd` and writes `writeEnd`, both owned; `child`, when there
    // is one, is the program at the far end, its standard error `errors`.
    PipeStream(HANDLE readEnd, HANDLE writeEnd, HANDLE child, HANDLE errors, std::string peer)
        : reader_(readEnd), writeEnd_(writeEnd), child_(child), peer_(std::move(peer)) {
        if (errors != nullptr) errors_ = std::make_unique<PipeReader>(errors);
    }
    ~PipeStream() override {
        // The program's standard input closed, ssh ends; one that does not
        // is ended, so that its pipes end and their readers with them.
        if (writeEnd_ != nullptr) CloseHandle(writeEnd_);
        if (child_ != nullptr) {
            if (WaitForSingleObject(child_, 500) != WAIT_OBJECT_0) {
                TerminateProcess(child_, 1);
                WaitForSingleObject(child_, 2000);
            }
            CloseHandle(child_);
        }
    }

    StreamResult read(char* into, std::size_t size) override { return reader_.take(into, size); }

    StreamResult write(std::string_view bytes) override {
        StreamResult result;
        DWORD put = 0;
        if (WriteFile(writeEnd_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr)) {
            result.count = put;
        } else {
            const DWORD error = GetLastError();
            result.error = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA
                               ? std::string("the far end closed its pipe")
                               : win32::errorText(error);
        }
        return result;
    }

    void awaitReadable(double seconds) override {
        WaitForSingleObject(reader_.filled(), milliseconds(seconds));
    }
    void awaitWritable(double) override {}
    WaitHandle readable() override { return reader_.filled(); }
    std::string peer() const override { return peer_; }
    std::string farEndErrors() override {
        if (!errors_) return {};
        // A program that has ended has written all it will: its last words
        // are in the pipe, and the reader is given the moment to take them.
        if (child_ != nullptr && WaitForSingleObject(child_, 0) == WAIT_OBJECT_0) errors_->awaitEnd(200);
        return errors_->takeAll();
    }

private:
    PipeReader reader_;
    HANDLE writeEnd_;
    HANDLE child_;
    std::unique_ptr<PipeReader> errors_;
    std::string peer_;
};

// A pipe whose one end the child inherits and whose other end stays here.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    bool make(bool childReads) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&read, &write, &inherited, kPipeSize)) return false;
        SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
        return true;
    }
    void close() {
        if (read != nullptr) CloseHandle(read);
        if (write != nullptr) CloseHandle(write);
        read = write = nullptr;
    }
};

}  // namespace

std::unique_ptr<ByteStream> runConnected(const std::vector<std::string>& command, std::string& error) {
    if (command.empty()) {
        error = "no command to run";
        return nullptr;
    }
    Pipe toChild, fromChild, childErrors;
    if (!toChild.make(true) || !fromChild.make(false) || !childErrors.make(false)) {
        error = win32::errorText(GetLastError());
        toChild.close();
        fromChild.close();
        childErrors.close();
        return nullptr;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = toChild.read;
    startup.hStdOutput = fromChild.write;
    startup.hStdError = childErrors.write;
    std::wstring commandLine = win32::toWide(win32::quotedCommandLine(command));
    PROCESS_INFORMATION started{};
    // No window of its own: ssh asks nothing of the user in batch mode.
    const BOOL ran = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                    nullptr, nullptr, &startup, &started);
    const DWORD why = GetLastError();
    CloseHandle(toChild.read);
    CloseHandle(fromChild.write);
    CloseHandle(childErrors.write);
    if (!ran) {
        error = "cannot run " + command[0] + ": " + win32::errorText(why);
        CloseHandle(toChild.write);
        CloseHandle(fromChild.read);
        CloseHandle(childErrors.read);
        return nullptr;
    }
    CloseHandle(started.hThread);
    return std::make_unique<PipeStream>(fromChild.read, toChild.write, started.hProcess, childErrors.read,
                                        "process " + std::to_string(started.dwProcessId));
}

std::unique_ptr<ByteStream> connectUnixSocket(const std::string&, std::string& error) {
    error = "a card server on a Unix socket is not offered on Windows; reach it with --card=ssh:HOST";
    return nullptr;
}

std::unique_ptr<ByteStream> standardStreams() {
    // The handles are the process's own; the stream closes its copies.
    HANDLE self = GetCurrentProcess();
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    DuplicateHandle(self, GetStdHandle(STD_INPUT_HANDLE), self, &in, 0, FALSE, DUPLICATE_SAME_ACCESS);
    DuplicateHandle(self, GetStdHandle(STD_OUTPUT_HANDLE), self, &out, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return std::make_unique<PipeStream>(in, out, nullptr, nullptr,
                                        "process " + std::to_string(GetCurrentProcessId()) + "'s parent");
}

std::unique_ptr<StreamListener> unixListener(int, std::string) { return nullptr; }

}  // namespace platform
